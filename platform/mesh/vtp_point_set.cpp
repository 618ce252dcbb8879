#include "platform/mesh/vtp_point_set.h"

#include <absl/strings/ascii.h>
#include <absl/strings/escaping.h>
#include <absl/strings/numbers.h>

#include <algorithm>
#include <cstdint>
#include <pugixml.hpp>
#include <vector>

#include "platform/basic/logger.h"
#include "platform/mesh/point_set_io.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            constexpr absl::string_view read_operation = "VtpPointSetInput::read";
            constexpr absl::string_view write_operation = "VtpPointSetOutput::write";
            /// VTK points always have three coordinates.
            constexpr index_t vtk_point_size = 3;

            class VtpReader
            {
            public:
                VtpReader(absl::string_view content, absl::string_view filename)
                    : content_(content), filename_(filename)
                {
                }

                /// Throws the read error for a node: its line, then the element.
                template <typename... Pieces>
                [[noreturn]] void fail(const pugi::xml_node& node, const Pieces&... pieces) const
                {
                    throw_read_error(
                        read_operation, filename_, line(node), describe(node), " ", pieces...);
                }

                index_t line(const pugi::xml_node& node) const
                {
                    const auto offset = node.offset_debug();
                    return offset < 0 ? 1
                                      : line_of_offset(content_, static_cast<std::size_t>(offset));
                }

                static std::string describe(const pugi::xml_node& node)
                {
                    const auto name = node.attribute("Name");
                    return absl::StrCat("<", node.name(), ">",
                        name ? absl::StrCat(" \"", name.value(), "\"") : std::string{});
                }

                pugi::xml_node child(const pugi::xml_node& node, const char* name) const
                {
                    const auto found = node.child(name);
                    if (!found)
                    {
                        fail(node, "has no <", name, "> element");
                    }
                    return found;
                }

                /// An unsigned attribute; the default when absent.
                index_t count_attribute(
                    const pugi::xml_node& node, const char* name, index_t default_value) const
                {
                    const auto attribute = node.attribute(name);
                    if (!attribute)
                    {
                        return default_value;
                    }
                    index_t value;
                    if (!absl::SimpleAtoi(attribute.value(), &value) || value == NO_ID)
                    {
                        fail(
                            node, "has ", name, "=\"", attribute.value(), "\", not a 32-bit count");
                    }
                    return value;
                }

                /// Exactly `expected` numbers of an ASCII DataArray.
                std::vector<double> values(
                    const pugi::xml_node& array, std::uint64_t expected) const
                {
                    const absl::string_view format = array.attribute("format").as_string("ascii");
                    if (format != "ascii")
                    {
                        fail(array, "has format \"", format,
                            "\": only ASCII data are read (save the file with ASCII data)");
                    }
                    const absl::string_view text = array.text().get();
                    std::vector<double> result;
                    // Never trust the declared count for the allocation: a
                    // token takes at least two characters.
                    result.reserve(std::min<std::uint64_t>(expected, text.size() / 2 + 1));
                    std::size_t position = 0;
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
                        if (result.size() == expected)
                        {
                            fail(array, "holds more than the ", expected, " values expected");
                        }
                        double value;
                        if (!parse_double(token, value))
                        {
                            fail(array, "value ", result.size(), ": ", quoted_excerpt(token),
                                " is not a number");
                        }
                        result.push_back(value);
                        position = end;
                    }
                    if (result.size() != expected)
                    {
                        fail(array, "holds ", result.size(), " values, ", expected, " expected");
                    }
                    return result;
                }

            private:
                absl::string_view content_;
                absl::string_view filename_;
            };

            /// Escapes text for a double-quoted XML attribute.
            std::string xml_attribute(absl::string_view text)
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
                        case '\t':
                            result += "&#9;";
                            break;
                        case '\n':
                            result += "&#10;";
                            break;
                        case '\r':
                            result += "&#13;";
                            break;
                        default:
                            if (static_cast<unsigned char>(c) < 0x20)
                            {
                                throw QuenmarException{"[", write_operation,
                                    "] The attribute name \"", absl::CHexEscape(text),
                                    "\" holds a control character"};
                            }
                            result += c;
                    }
                }
                return result;
            }
        } // namespace

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> read_vtp_point_set(
            absl::string_view content, absl::string_view filename)
        {
            const VtpReader reader{content, filename};
            pugi::xml_document document;
            const auto parsed = document.load_buffer(content.data(), content.size());
            if (!parsed)
            {
                throw_read_error(read_operation, filename,
                    line_of_offset(content,
                        static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0))),
                    "not well-formed XML (", parsed.description(), ")");
            }
            const auto root = document.document_element();
            if (absl::string_view{root.name()} != "VTKFile")
            {
                throw_read_error(read_operation, filename, reader.line(root),
                    "the root element is <", root.name(), ">, <VTKFile> expected");
            }
            if (absl::string_view{root.attribute("type").value()} != "PolyData")
            {
                reader.fail(root, "has type \"", root.attribute("type").value(),
                    "\", \"PolyData\" expected");
            }
            const auto poly_data = reader.child(root, "PolyData");
            const auto piece = reader.child(poly_data, "Piece");
            if (const auto other = piece.next_sibling("Piece"))
            {
                reader.fail(other, "is a second piece; only one is read");
            }
            const auto nb_points = reader.count_attribute(piece, "NumberOfPoints", NO_ID);
            if (nb_points == NO_ID)
            {
                reader.fail(piece, "has no NumberOfPoints");
            }

            PointSetColumns<dimension> columns;
            {
                const auto array = reader.child(reader.child(piece, "Points"), "DataArray");
                const auto nb_components = reader.count_attribute(array, "NumberOfComponents", 1);
                if (nb_components != vtk_point_size)
                {
                    reader.fail(array, "has ", nb_components, " components, 3 expected");
                }
                const auto coordinates =
                    reader.values(array, std::uint64_t{nb_points} * vtk_point_size);
                columns.points.resize(nb_points);
                for (index_t v = 0; v < nb_points; v++)
                {
                    const double* point = &coordinates[std::size_t{v} * vtk_point_size];
                    if (dimension == 2 && point[2] != 0.)
                    {
                        reader.fail(array, "point ", v, " has z = ", point[2],
                            ": the file holds 3D points, a 2D point set was requested");
                    }
                    for (local_index_t axis = 0; axis < dimension; axis++)
                    {
                        columns.points[v].set_value(axis, point[axis]);
                    }
                }
            }
            for (const auto array : piece.child("PointData").children("DataArray"))
            {
                const absl::string_view name = array.attribute("Name").value();
                if (name.empty())
                {
                    reader.fail(array, "has no Name");
                }
                const auto nb_components = reader.count_attribute(array, "NumberOfComponents", 1);
                if (nb_components != 1)
                {
                    Logger::log_warn("[", read_operation, "] File \"", filename, "\", line ",
                        reader.line(array), ": ", VtpReader::describe(array), " has ",
                        nb_components,
                        " components; only one-component arrays are read, "
                        "it is skipped");
                    continue;
                }
                if (reserved_attribute_name(name))
                {
                    reader.fail(array, "has a reserved name");
                }
                for (const auto& previous : columns.attributes)
                {
                    if (previous.first == name)
                    {
                        reader.fail(array, "is a second array of that name");
                    }
                }
                columns.attributes.emplace_back(std::string{name}, reader.values(array, nb_points));
            }
            return build_point_set(std::move(columns));
        }

        template <index_t dimension>
        std::string write_vtp_point_set(const PointSet<dimension>& point_set)
        {
            const auto attributes = double_vertex_attributes(point_set);
            const auto nb_points = point_set.nb_vertices();
            std::string out;
            absl::StrAppend(&out,
                "<?xml version=\"1.0\"?>\n"
                "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
                "header_type=\"UInt64\">\n"
                "  <PolyData>\n"
                "    <Piece NumberOfPoints=\"",
                nb_points, "\" NumberOfVerts=\"", nb_points,
                "\" NumberOfLines=\"0\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n");
            out += "      <PointData>\n";
            for (const auto& attribute : attributes)
            {
                absl::StrAppend(&out, "        <DataArray type=\"Float64\" Name=\"",
                    xml_attribute(attribute.first), "\" format=\"ascii\">\n");
                for (index_t v = 0; v < nb_points; v++)
                {
                    out += v % 8 == 0 ? "          " : " ";
                    append_double(out, attribute.second->value(v));
                    if (v % 8 == 7 || v + 1 == nb_points)
                    {
                        out += '\n';
                    }
                }
                out += "        </DataArray>\n";
            }
            out +=
                "      </PointData>\n"
                "      <Points>\n"
                "        <DataArray type=\"Float64\" Name=\"Points\" "
                "NumberOfComponents=\"3\" format=\"ascii\">\n";
            for (index_t v = 0; v < nb_points; v++)
            {
                out += "         ";
                const auto& point = point_set.point(v);
                for (local_index_t axis = 0; axis < vtk_point_size; axis++)
                {
                    out += ' ';
                    append_double(out, axis < dimension ? point.value(axis) : 0.);
                }
                out += '\n';
            }
            out +=
                "        </DataArray>\n"
                "      </Points>\n"
                "      <Verts>\n"
                "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">\n";
            // One vertex cell per point: connectivity 0 .. n-1, offsets 1 .. n.
            for (const index_t shift : {0u, 1u})
            {
                for (index_t v = 0; v < nb_points; v++)
                {
                    absl::StrAppend(&out, v % 16 == 0 ? "          " : " ", v + shift,
                        v % 16 == 15 || v + 1 == nb_points ? "\n" : "");
                }
                out += shift == 0 ? "        </DataArray>\n"
                                    "        <DataArray type=\"Int64\" Name=\"offsets\" "
                                    "format=\"ascii\">\n"
                                  : "        </DataArray>\n";
            }
            out +=
                "      </Verts>\n"
                "    </Piece>\n"
                "  </PolyData>\n"
                "</VTKFile>\n";
            return out;
        }

        template <index_t dimension>
        VtpPointSetInput<dimension>::VtpPointSetInput(absl::string_view filename)
            : PointSetInput<dimension>(filename)
        {
        }

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> VtpPointSetInput<dimension>::read()
        {
            return read_vtp_point_set<dimension>(
                read_file(this->filename(), read_operation), this->filename());
        }

        template <index_t dimension>
        VtpPointSetOutput<dimension>::VtpPointSetOutput(absl::string_view filename)
            : PointSetOutput<dimension>(filename)
        {
        }

        template <index_t dimension>
        void VtpPointSetOutput<dimension>::write(const PointSet<dimension>& point_set) const
        {
            write_file(this->filename(), write_vtp_point_set(point_set), write_operation);
        }

        template class VtpPointSetInput<2>;
        template class VtpPointSetInput<3>;
        template class VtpPointSetOutput<2>;
        template class VtpPointSetOutput<3>;
        template std::unique_ptr<PointSet<2>> read_vtp_point_set(
            absl::string_view, absl::string_view);
        template std::unique_ptr<PointSet<3>> read_vtp_point_set(
            absl::string_view, absl::string_view);
        template std::string write_vtp_point_set(const PointSet<2>&);
        template std::string write_vtp_point_set(const PointSet<3>&);
    } // namespace detail
} // namespace orvel
