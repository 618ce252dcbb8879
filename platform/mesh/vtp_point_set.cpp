/*
 * Reads and writes VTK XML PolyData point sets of dimension 2 or 3. Reading loads the whole file
 * text with read_file and passes it to read_vtp_point_set. That function checks the document step
 * by step, gathers coordinates and one-component PointData arrays into PointSetColumns, and lets
 * build_point_set turn the columns into the mesh. Any check that fails throws before a mesh
 * exists. Writing first checks attribute names, then hands the point set to
 * write_point_set_poly_data, which replaces the file.
 */
#include "platform/mesh/vtp_point_set.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/basic/logger.h"
#include "platform/basic/printable_text.h"
#include "platform/mesh/detail/vtk_xml.h"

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

            /// Exactly `expected` numbers of an ASCII DataArray.
            std::vector<double> values(
                const VtkXmlReader& reader, const pugi::xml_node& array, std::uint64_t expected)
            {
                std::vector<double> result;
                // The callback ignores the index and appends, so the vector keeps the order in
                // which numbers hands over the values.
                result.reserve(reader.bounded(expected));
                reader.numbers<double>(array, expected, "a number", parse_double,
                    [&result](std::uint64_t, double value) { result.push_back(value); });
                return result;
            }
        } // namespace

        // The checks run in document order: root element, type, PolyData, a single Piece,
        // NumberOfPoints, Points, then PointData.
        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> read_vtp_point_set(
            absl::string_view content, absl::string_view filename)
        {
            const VtkXmlReader reader{content, filename, read_operation};
            pugi::xml_document document;
            reader.load(document);
            const auto root = document.document_element();
            if (absl::string_view{root.name()} != "VTKFile")
            {
                throw_read_error(read_operation, filename, reader.line(root),
                    "the root element is <", printable_text(root.name()),
                    ">, <VTKFile> expected");
            }
            if (absl::string_view{root.attribute("type").value()} != "PolyData")
            {
                reader.fail(root, "has type ", quoted_excerpt(root.attribute("type").value()),
                    ", \"PolyData\" expected");
            }
            const auto poly_data = reader.child(root, "PolyData");
            const auto piece = reader.child(poly_data, "Piece");
            // A second Piece fails the read rather than being ignored, so the file's data is never
            // read only in part.
            if (const auto other = piece.next_sibling("Piece"))
            {
                reader.fail(other, "is a second piece; only one is read");
            }
            // NO_ID is the default for an absent attribute, so the check below tells a missing
            // count from a stated one.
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
                // The count is multiplied in 64 bits: 2,000,000,000 points need 6,000,000,000
                // numbers, more than a 32-bit index_t holds.
                const auto coordinates =
                    values(reader, array, std::uint64_t{nb_points} * vtk_point_size);
                columns.points.resize(nb_points);
                for (index_t v = 0; v < nb_points; v++)
                {
                    // Point v takes the flat numbers 3v to 3v+2; point 2 reads coordinates[6], [7]
                    // and [8].
                    const double* point = &coordinates[std::size_t{v} * vtk_point_size];
                    // z must be exactly 0 for a 2D set: z = 1e-12 fails rather than being dropped.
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
            // piece.child instead of reader.child, so a Piece without PointData yields no arrays
            // and no error.
            for (const auto array : piece.child("PointData").children("DataArray"))
            {
                const absl::string_view name = array.attribute("Name").value();
                if (name.empty())
                {
                    reader.fail(array, "has no Name");
                }
                const auto nb_components = reader.count_attribute(array, "NumberOfComponents", 1);
                // A multi-component array, such as 3-component normals, only gets a warning and is
                // skipped; the rest of the file is still read.
                if (nb_components != 1)
                {
                    Logger::log_warn("[", read_operation, "] File \"", printable_text(filename),
                        "\", line ", reader.line(array), ": ", VtkXmlReader::describe(array),
                        " has ", nb_components,
                        " components; only one-component arrays are read, "
                        "it is skipped");
                    continue;
                }
                if (reserved_attribute_name(name))
                {
                    reader.fail(array, "has a reserved name");
                }
                // Duplicate names are found by scanning every array kept so far.
                for (const auto& previous : columns.attributes)
                {
                    if (previous.first == name)
                    {
                        reader.fail(array, "is a second array of that name");
                    }
                }
                // Each attribute must hold exactly one number per point.
                columns.attributes.emplace_back(std::string{name}, values(reader, array, nb_points));
            }
            return build_point_set(std::move(columns));
        }

        template <index_t dimension>
        VtpPointSetInput<dimension>::VtpPointSetInput(absl::string_view filename)
            : PointSetInput<dimension>(filename)
        {
        }

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> VtpPointSetInput<dimension>::read()
        {
            // The file is read into memory first; its name serves both as the path and in
            // messages.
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
            // Names are checked before the file is replaced: a failed write
            // leaves the previous file.
            for (const auto& attribute : double_vertex_attributes(point_set))
            {
                const auto& name = attribute.first;
                // Bytes below 0x20 other than tab, LF and CR are refused, such as "\x01". XML 1.0
                // cannot hold them, even as character references.
                if (std::any_of(name.begin(), name.end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n'
                               && c != '\r';
                    }))
                {
                    // Throwing here, before write_point_set_poly_data, keeps the previous file
                    // untouched.
                    throw QuenmarException{"[", write_operation, "] The attribute name ",
                        quoted_excerpt(name), " holds a control character"};
                }
            }
            write_point_set_poly_data(point_set, this->filename(), write_operation, true);
        }

        // The templates are defined in this file, so only dimensions 2 and 3 exist for other
        // files.
        template class VtpPointSetInput<2>;
        template class VtpPointSetInput<3>;
        template class VtpPointSetOutput<2>;
        template class VtpPointSetOutput<3>;
        template std::unique_ptr<PointSet<2>> read_vtp_point_set(
            absl::string_view, absl::string_view);
        template std::unique_ptr<PointSet<3>> read_vtp_point_set(
            absl::string_view, absl::string_view);
    } // namespace detail
} // namespace orvel
