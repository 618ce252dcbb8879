#include "platform/basic/printable_text.h"

#include <absl/strings/str_format.h>

namespace orvel
{
    namespace
    {
        /// Length of the printable character starting at that byte: 1 to 4
        /// bytes, or 0 when the byte is to be escaped.
        std::size_t printable_character_length(absl::string_view text, std::size_t position)
        {
            const auto byte = [&text](std::size_t i)
            { return static_cast<unsigned char>(text[i]); };
            const unsigned char lead = byte(position);
            if (lead < 0x80)
            {
                return lead >= 0x20 && lead < 0x7F ? 1 : 0;
            }
            // Well-formed UTF-8 (Unicode 15, table 3-7): the length by lead byte and
            // the range of the second byte, which excludes overlong forms,
            // surrogates and code points above U+10FFFF.
            std::size_t length;
            unsigned char low = 0x80;
            unsigned char high = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF)
            {
                length = 2;
                if (lead == 0xC2)
                {
                    low = 0xA0;  // U+0080 to U+009F are the C1 controls
                }
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                length = 3;
                low = lead == 0xE0 ? 0xA0 : 0x80;
                high = lead == 0xED ? 0x9F : 0xBF;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                length = 4;
                low = lead == 0xF0 ? 0x90 : 0x80;
                high = lead == 0xF4 ? 0x8F : 0xBF;
            }
            else
            {
                return 0;
            }
            if (text.size() - position < length || byte(position + 1) < low ||
                byte(position + 1) > high)
            {
                return 0;
            }
            for (std::size_t i = 2; i < length; i++)
            {
                if ((byte(position + i) & 0xC0) != 0x80)
                {
                    return 0;
                }
            }
            return length;
        }
    }  // namespace

    std::string printable_text(absl::string_view text)
    {
        std::string result;
        result.reserve(text.size());
        std::size_t position = 0;
        while (position < text.size())
        {
            const auto length = printable_character_length(text, position);
            if (length == 0)
            {
                absl::StrAppendFormat(&result, "\\x%02X",
                                      static_cast<unsigned char>(text[position]));
                position++;
                continue;
            }
            result.append(text.data() + position, length);
            position += length;
        }
        return result;
    }
}  // namespace orvel
