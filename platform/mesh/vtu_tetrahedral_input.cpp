// VTK XML UnstructuredGrid files with ASCII data: the single Piece's Points
// and its Cells (connectivity, offsets, types).

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/basic/printable_text.h"
#include "platform/mesh/detail/vtk_xml.h"
#include "platform/mesh/tetrahedral_mesh_input_data.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // VTK cell type code of a linear tetrahedron, matched against each entry of the types
            // array.
            constexpr std::int64_t vtk_tetra = 10;

            /// Vertex, line, triangle, polygon and quad cells (types 1 to 9)
            /// bound the volume: skipped.
            bool is_lower_dimensional_cell(std::int64_t type)
            {
                // Boundary cells exported with the volume, such as triangles (5), are dropped.
                // Type 0 and negative codes fall outside this range, and the reader then rejects
                // them as non-tetrahedra.
                return type >= 1 && type <= 9;
            }

            // Used only in the error message; an unlisted code gives "cell 3 is a cell (type 0)".
            absl::string_view cell_name(std::int64_t type)
            {
                switch (type)
                {
                    case 11:
                        return "voxel";
                    case 12:
                        return "hexahedron";
                    case 13:
                        return "wedge";
                    case 14:
                        return "pyramid";
                    case 24:
                        return "quadratic tetrahedron";
                    case 25:
                        return "quadratic hexahedron";
                    case 42:
                        return "polyhedron";
                    default:
                        return "cell";
                }
            }

            /// The VTK XML reader with the unstructured grid's arrays.
            class VtuReader : public VtkXmlReader
            {
            public:
                VtuReader(absl::string_view content, absl::string_view filename)
                    : VtkXmlReader(content, filename, tetrahedral_input_operation)
                {
                }

                /// Integers of an ASCII DataArray (any integer type).
                std::vector<std::int64_t> integers(const pugi::xml_node& array,
                                                   std::uint64_t expected) const
                {
                    // Sized in advance and filled by index, unlike values in the point-set reader,
                    // which appends.
                    std::vector<std::int64_t> result(bounded(expected));
                    numbers<std::int64_t>(
                        array, expected, "an integer",
                        [](absl::string_view token, std::int64_t& value)
                        {
                            const auto end = token.data() + token.size();
                            // The whole token must parse: "1.5", "+3", "1e3" and values beyond
                            // int64 are all rejected.
                            const auto parsed = std::from_chars(token.data(), end, value);
                            return parsed.ec == std::errc{} && parsed.ptr == end;
                        },
                        [&result](std::uint64_t index, std::int64_t value)
                        { result[index] = value; });
                    return result;
                }

                std::vector<Point3D> points(const pugi::xml_node& array,
                                            index_t nb_points) const
                {
                    // The count is compared as text: an absent attribute reads as "1", and "03"
                    // both fail.
                    const absl::string_view components =
                        array.attribute("NumberOfComponents").as_string("1");
                    if (components != "3")
                    {
                        fail(array, "has ", printable_text(components),
                             " components, 3 expected");
                    }
                    std::vector<Point3D> result(bounded(nb_points));
                    // Unlike the PolyData reader, nan and infinite coordinates are refused here.
                    numbers<double>(
                        array, std::uint64_t{nb_points} * 3, "a finite number",
                        [](absl::string_view token, double& value)
                        { return parse_double(token, value) && std::isfinite(value); },
                        [&result](std::uint64_t index, double value) {
                            // Flat index i goes to point i / 3, axis i % 3; index 7 sets the y of
                            // point 2.
                            result[index / 3].set_value(
                                static_cast<local_index_t>(index % 3), value);
                        });
                    return result;
                }
            };
        }  // namespace

        // Checks the root and refuses appended data. It then reads points, offsets and types,
        // validates offsets and connectivity in full, and keeps only the tetrahedra.
        TetrahedralMeshData read_vtu_tetrahedra(absl::string_view content,
                                                absl::string_view filename)
        {
            const VtuReader reader{content, filename};
            pugi::xml_document document;
            reader.load(document);
            const auto root = document.document_element();
            if (absl::string_view{root.name()} != "VTKFile" ||
                absl::string_view{root.attribute("type").value()} != "UnstructuredGrid")
            {
                reader.fail(root, "is not <VTKFile type=\"UnstructuredGrid\">");
            }
            if (const auto appended = root.child("AppendedData"))
            {
                reader.fail(
                    appended,
                    "holds appended data: only ASCII data are read (save the file with "
                    "ASCII data)");
            }
            const auto piece =
                reader.child(reader.child(root, "UnstructuredGrid"), "Piece");
            if (const auto other = piece.next_sibling("Piece"))
            {
                reader.fail(other, "is a second piece; only one is read");
            }
            const auto nb_points = reader.count_attribute(piece, "NumberOfPoints");
            const auto nb_cells = reader.count_attribute(piece, "NumberOfCells");

            TetrahedralMeshData data;
            data.element_names = "cells";
            data.points =
                reader.points(reader.child(reader.child(piece, "Points"), "DataArray"), nb_points);

            const auto cells = reader.child(piece, "Cells");
            const auto offsets_array = reader.named_array(cells, "offsets");
            const auto types_array = reader.named_array(cells, "types");
            // Offsets and types must each hold one value per cell.
            const auto offsets = reader.integers(offsets_array, nb_cells);
            const auto types = reader.integers(types_array, nb_cells);
            // Offsets end each cell's run of connectivity: they never
            // decrease and the last one is the connectivity size.
            std::int64_t previous{0};
            // Offsets 4 8 8 11 pass, with cell 2 empty. With no cells, previous stays 0 and the
            // connectivity must be empty.
            for (index_t cell = 0; cell < nb_cells; cell++)
            {
                if (offsets[cell] < previous)
                {
                    reader.fail(offsets_array, "offset ", cell, " (", offsets[cell],
                                ") is below the previous one (", previous, ")");
                }
                previous = offsets[cell];
            }
            const auto connectivity_array = reader.named_array(cells, "connectivity");
            // previous is never negative here, since it starts at 0 and any decrease fails, so the
            // cast keeps its value.
            const auto connectivity =
                reader.integers(connectivity_array, static_cast<std::uint64_t>(previous));
            for (std::size_t k = 0; k < connectivity.size(); k++)
            {
                // Entries of cells that are later skipped are checked too, so a bad boundary
                // triangle still fails the read.
                if (connectivity[k] < 0 || connectivity[k] >= nb_points)
                {
                    reader.fail(connectivity_array, "value ", k, ": point ",
                                connectivity[k], " does not exist (", nb_points,
                                " points)");
                }
            }

            // Counting by type gives the exact reserve; a tetrahedron of the wrong size still
            // fails in the loop below.
            std::size_t nb_tetrahedra = std::count(types.begin(), types.end(), vtk_tetra);
            data.tetrahedra.reserve(nb_tetrahedra);
            data.element_ids.reserve(nb_tetrahedra);
            for (index_t cell = 0; cell < nb_cells; cell++)
            {
                // Cell 0 starts at 0, any other cell at the previous offset: with offsets 4 8,
                // cell 1 uses connectivity[4] to [7].
                const auto begin = cell == 0 ? 0 : offsets[cell - 1];
                const auto size = offsets[cell] - begin;
                if (is_lower_dimensional_cell(types[cell]))
                {
                    continue;
                }
                // Any other volume cell fails the whole read, such as "cell 3 is a hexahedron
                // (type 12): ...".
                if (types[cell] != vtk_tetra)
                {
                    reader.fail(types_array, "cell ", cell, " is a ",
                                cell_name(types[cell]), " (type ", types[cell],
                                "): only tetrahedra (type 10) are read");
                }
                if (size != 4)
                {
                    reader.fail(offsets_array, "tetrahedron ", cell, " has ", size,
                                " points instead of 4");
                }
                std::array<index_t, 4> tetrahedron;
                for (index_t k = 0; k < 4; k++)
                {
                    // The cast keeps the value, since every connectivity entry was checked to lie
                    // in [0, nb_points).
                    tetrahedron[k] = static_cast<index_t>(connectivity[begin + k]);
                }
                if (has_repeated_vertex(tetrahedron))
                {
                    reader.fail(connectivity_array, "tetrahedron ", cell,
                                " has a repeated point");
                }
                data.tetrahedra.push_back(tetrahedron);
                // element_ids keep the VTK cell index, so skipped cells leave gaps: types 5 10 10
                // give ids 1 and 2.
                data.element_ids.push_back(cell);
            }
            return data;
        }
    }  // namespace detail
}  // namespace orvel
