#pragma once

#include <absl/strings/ascii.h>
#include <absl/strings/string_view.h>

#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "platform/basic/common.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/point_set_io.h"

// Pieces shared by the VTK XML readers and writers of the mesh library.
namespace orvel
{
    namespace detail
    {
        /// Escapes text for a double-quoted XML attribute value; control
        /// characters become character references.
        std::string xml_escaped(absl::string_view text);

        /// Writes a PolyData file of the point set with one vertex cell per
        /// point. With doubles_only, only the variable double vertex
        /// attributes are kept and reals take 17 significant digits; otherwise
        /// every attribute of a written type is kept and reals take the
        /// shortest text that reads back the same. Failures name `operation`.
        template <index_t dimension>
        void write_point_set_poly_data(const PointSet<dimension>& point_set,
                                       absl::string_view filename, absl::string_view operation,
                                       bool doubles_only);

        /// Reads a VTK XML file's nodes; every failure is a read error of
        /// `operation` at the node's line.
        class VtkXmlReader
        {
        public:
            VtkXmlReader(absl::string_view content, absl::string_view filename,
                         absl::string_view operation)
                : content_(content), filename_(filename), operation_(operation)
            {
            }

            /// Parses the content into the document; fails when not
            /// well-formed.
            void load(pugi::xml_document& document) const;

            /// Throws the read error at a node: its line, then the element.
            template <typename... Pieces>
            [[noreturn]] void fail(const pugi::xml_node& node, const Pieces&... pieces) const
            {
                throw_read_error(operation_, filename_, line(node), describe(node), " ", pieces...);
            }

            index_t line(const pugi::xml_node& node) const;

            /// "<element>", followed by its quoted Name when it has one (made
            /// printable).
            static std::string describe(const pugi::xml_node& node);

            /// The first child of that element name.
            pugi::xml_node child(const pugi::xml_node& node, const char* name) const;

            /// The DataArray of that Name among the node's children.
            pugi::xml_node named_array(const pugi::xml_node& node, const char* name) const;

            /// A required unsigned attribute below NO_ID.
            index_t count_attribute(const pugi::xml_node& node, const char* name) const;

            /// The same, or the default when absent.
            index_t count_attribute(const pugi::xml_node& node, const char* name,
                                    index_t default_value) const;

            /// A declared count sizes an array only up to what the content
            /// can hold (a value takes at least two characters); numbers()
            /// fails before an index reaches a larger count.
            std::size_t bounded(std::uint64_t expected) const;

            /// Exactly `expected` numbers of an ASCII DataArray, each parsed
            /// by parse(token, value) and handed to store(index, value); a
            /// token that does not parse is "not <what>".
            template <typename Number, typename Parse, typename Store>
            void numbers(const pugi::xml_node& array, std::uint64_t expected,
                         absl::string_view what, const Parse& parse, const Store& store) const
            {
                const absl::string_view format = array.attribute("format").as_string("ascii");
                if (format != "ascii")
                {
                    fail(array, "has format ", quoted_excerpt(format),
                         ": only ASCII data are read (save the file with ASCII data)");
                }
                const absl::string_view text = array.text().get();
                std::uint64_t count{0};
                std::size_t position{0};
                while (true)
                {
                    while (position < text.size() && absl::ascii_isspace(text[position]))
                    {
                        position++;
                    }
                    if (position == text.size())
                    {
                        break;
                    }
                    auto end = position;
                    while (end < text.size() && !absl::ascii_isspace(text[end]))
                    {
                        end++;
                    }
                    const auto token = text.substr(position, end - position);
                    if (count == expected)
                    {
                        fail(array, "holds more than the ", expected, " values expected");
                    }
                    Number value;
                    if (!parse(token, value))
                    {
                        fail(array, "value ", count, ": ", quoted_excerpt(token), " is not ", what);
                    }
                    store(count, value);
                    count++;
                    position = end;
                }
                if (count != expected)
                {
                    fail(array, "holds ", count, " values, ", expected, " expected");
                }
            }

        private:
            absl::string_view content_;
            absl::string_view filename_;
            absl::string_view operation_;
        };
    }  // namespace detail
}  // namespace orvel
