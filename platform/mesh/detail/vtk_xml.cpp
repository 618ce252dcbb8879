/*
 * Out-of-line members of VtkXmlReader, plus the attribute escaper used by the writers. The reader
 * keeps views of the raw content, the file name and the operation. load parses that content into a
 * pugixml document. child, named_array and count_attribute return what they find or throw through
 * fail, which places the error at the node's line, worked out from its offset in the content.
 * bounded caps declared counts before they size arrays.
 */
#include "platform/mesh/detail/vtk_xml.h"

#include <absl/strings/numbers.h>
#include <absl/strings/str_cat.h>

#include <algorithm>
#include <cstddef>

#include "platform/basic/printable_text.h"

namespace orvel
{
    namespace detail
    {
        // Each character is handled alone. The four markup characters become named entities, and
        // bytes below 0x20 become decimal references (a tab, 9, gives "&#9;"). Everything else is
        // copied, including bytes from 0x80 up. The apostrophe is kept, since the value is
        // double-quoted.
        std::string xml_escaped(absl::string_view text)
        {
            std::string result;
            for (const char c : text)
            {
                switch (c)
                {
                    case '&':
                        result += "&amp;";
                        break;
                    case '<':
                        result += "&lt;";
                        break;
                    case '>':
                        result += "&gt;";
                        break;
                    case '"':
                        result += "&quot;";
                        break;
                    default:
                        // Through unsigned char, bytes from 0x80 up stay out of this branch even
                        // where char is signed.
                        if (static_cast<unsigned char>(c) < 0x20)
                        {
                            absl::StrAppend(&result, "&#", static_cast<unsigned>(c), ";");
                        }
                        else
                        {
                            result += c;
                        }
                }
            }
            return result;
        }

        void VtkXmlReader::load(pugi::xml_document& document) const
        {
            const auto parsed = document.load_buffer(content_.data(), content_.size());
            if (!parsed)
            {
                // pugixml reports the offset where parsing stopped. It is clamped at 0 before
                // being turned into a line.
                throw_read_error(
                    operation_, filename_,
                    line_of_offset(content_, static_cast<std::size_t>(
                                                 std::max<std::ptrdiff_t>(parsed.offset, 0))),
                    "not well-formed XML (", parsed.description(), ")");
            }
        }

        index_t VtkXmlReader::line(const pugi::xml_node& node) const
        {
            const auto offset = node.offset_debug();
            return offset < 0 ? 1 : line_of_offset(content_, static_cast<std::size_t>(offset));
        }

        // For a DataArray named points, this gives <DataArray> "points".
        std::string VtkXmlReader::describe(const pugi::xml_node& node)
        {
            const auto name = node.attribute("Name");
            return absl::StrCat(
                "<", printable_text(node.name()), ">",
                name ? absl::StrCat(" \"", printable_text(name.value()), "\"") : std::string{});
        }

        pugi::xml_node VtkXmlReader::child(const pugi::xml_node& node, const char* name) const
        {
            // Only the first child of that name is returned; later ones are ignored.
            const auto found = node.child(name);
            if (!found)
            {
                fail(node, "has no <", name, "> element");
            }
            return found;
        }

        pugi::xml_node VtkXmlReader::named_array(const pugi::xml_node& node, const char* name) const
        {
            const auto found = node.find_child_by_attribute("DataArray", "Name", name);
            if (!found)
            {
                fail(node, "has no <DataArray> \"", name, "\"");
            }
            return found;
        }

        index_t VtkXmlReader::count_attribute(const pugi::xml_node& node, const char* name) const
        {
            const auto attribute = node.attribute(name);
            index_t value;
            // Absent, non-numeric, out-of-range and NO_ID values all fail, so the result can
            // always be used as a count.
            if (!attribute || !absl::SimpleAtoi(attribute.value(), &value) || value == NO_ID)
            {
                fail(node, "has ", name, "=", quoted_excerpt(attribute.value()),
                     ", not a 32-bit count");
            }
            return value;
        }

        index_t VtkXmlReader::count_attribute(const pugi::xml_node& node, const char* name,
                                              index_t default_value) const
        {
            // Only absence gives the default; an attribute that is present but malformed still
            // fails.
            return node.attribute(name) ? count_attribute(node, name) : default_value;
        }

        std::size_t VtkXmlReader::bounded(std::uint64_t expected) const
        {
            // The cap is half the content size plus one. A 1000-character file reserves at most
            // 501 entries, whatever its header declares.
            return static_cast<std::size_t>(
                std::min<std::uint64_t>(expected, content_.size() / 2 + 1));
        }
    }  // namespace detail
}  // namespace orvel
