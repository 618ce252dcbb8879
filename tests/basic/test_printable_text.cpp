/*
 * Checks that printable_text leaves printable UTF-8 untouched and rewrites every other byte as a
 * backslash, an x and two upper-case hex digits. Bytes are escaped one at a time, even when
 * several of them make up an invalid, overlong, surrogate, out-of-range or truncated sequence, or
 * a C1 control character.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/basic/printable_text.h"

namespace orvel
{
    TEST(PrintableText, EscapesEveryByteThatIsNotPrintableUtf8)
    {
        // One row of the table: a label for the failure trace, the input bytes and the exact
        // expected output.
        struct Case
        {
            const char* name;
            std::string text;
            std::string printable;
        };
        // The NUL rows build their strings with an explicit length, because a plain literal would
        // end at the first NUL; the first holds 17 bytes. The backslash row shows that a backslash
        // is kept as it is and is not doubled.
        const Case cases[] = {
            {"plain ASCII and backslash", "data/x.csv \\ ~", "data/x.csv \\ ~"},
            {"empty", "", ""},
            {"NUL inside", std::string{"precious.txt\0.csv", 17}, "precious.txt\\x00.csv"},
            {"NUL at the end", std::string{"a\0", 2}, "a\\x00"},
            {"terminal escape", "\x1b[2J\x1b]0;title\a", "\\x1B[2J\\x1B]0;title\\x07"},
            {"line breaks and tab", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
            {"DEL", "a\x7f", "a\\x7F"},
            {"valid UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd",
             "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbd"},
            {"C1 controls (CSI U+009B, U+0085)",
             "\xc2\x9b"
             "31m\xc2\x85",
             "\\xC2\\x9B"
             "31m\\xC2\\x85"},
            {"U+00A0 is the first printable after C1", "\xc2\xa0", "\xc2\xa0"},
            {"lone bytes", "\xff\xfe\x80", "\\xFF\\xFE\\x80"},
            {"Latin-1 text", "caf\xe9.csv", "caf\\xE9.csv"},
            {"overlong slash and NUL", "\xc0\xaf\xc1\xbf\xe0\x80\xaf",
             "\\xC0\\xAF\\xC1\\xBF\\xE0\\x80\\xAF"},
            {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
            {"above U+10FFFF", "\xf4\x90\x80\x80 \xf5\x80\x80\x80",
             "\\xF4\\x90\\x80\\x80 \\xF5\\x80\\x80\\x80"},
            {"truncated sequences", "\xe2\x82 \xf0\x9f\x98", "\\xE2\\x82 \\xF0\\x9F\\x98"},
            {"truncated at the end", "a\xe2\x82", "a\\xE2\\x82"},
        };
        for (const auto& c : cases)
        {
            // Adds the row's label to any failure message, so a failing row can be told apart from
            // the others in the loop.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(printable_text(c.text), c.printable);
        }
    }
}  // namespace orvel
