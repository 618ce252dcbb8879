/*
 * Checks the VTU reader by writing hand-built UnstructuredGrid text to a temporary file and
 * loading it back as a tetrahedral solid. VtuSample keeps each piece of the XML as a one-line
 * string, and text() joins them in a fixed layout, so a test can change one piece and still know
 * which line each element opens on. vtu_sample fills those pieces from a structured solid, adding
 * a triangle before the tetrahedra and a vertex cell after them. The tests then compare the loaded
 * solid with its source, round-trip the writer's own output, and expect each malformed edit to
 * fail with a given line and message.
 */
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/mesh/tetrahedral_mesh_input.h"
#include "platform/mesh/vtk_writer.h"
#include "tests/mesh/structured_solid.h"
#include "tests/mesh/test_vtk_io_helpers.h"

namespace orvel
{
    namespace
    {
        /// Pieces of a hand-written UnstructuredGrid: the solid's points plus
        /// one point used only by a vertex cell, its tetrahedra after a
        /// triangle and before that vertex cell. Each piece is a line.
        struct VtuSample
        {
            // Written into the Points DataArray's type attribute.
            std::string points_type{"Float32"};
            std::string points;
            std::string connectivity;
            std::string offsets;
            std::string types;
            // The malformed cases set this to binary or appended to change the connectivity
            // array's format attribute.
            std::string connectivity_format{"ascii"};
            // Stays empty until vtu_sample fills in NumberOfPoints and NumberOfCells; a case may
            // overwrite it to drop or change a count.
            std::string piece_attributes;
            std::string after_piece;
            std::string after_grid;
            std::string file_type{"UnstructuredGrid"};

            std::string text() const
            {
                // The PointData array holds two values whatever the point count, so a load that
                // succeeds goes past PointData without checking it against the points.
                return absl::StrCat(
                    "<?xml version=\"1.0\"?>\n<VTKFile type=\"", file_type,
                    "\" version=\"1.0\" "
                    "byte_order=\"LittleEndian\">\n<UnstructuredGrid>\n",
                    "<Piece ", piece_attributes, ">\n",
                    "<PointData>\n<DataArray type=\"Float64\" Name=\"ignored\" "
                    "format=\"ascii\">1 2</DataArray>\n</PointData>\n",
                    "<Points>\n<DataArray type=\"", points_type,
                    "\" NumberOfComponents=\"3\" format=\"ascii\">\n", points,
                    "\n</DataArray>\n</Points>\n<Cells>\n",
                    "<DataArray type=\"Int32\" Name=\"connectivity\" format=\"",
                    connectivity_format, "\">\n", connectivity, "\n</DataArray>\n",
                    "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">\n",
                    offsets, "\n</DataArray>\n",
                    "<DataArray type=\"UInt8\" Name=\"types\" format=\"ascii\">\n", types,
                    "\n</DataArray>\n</Cells>\n</Piece>\n", after_piece,
                    "</UnstructuredGrid>\n", after_grid, "</VTKFile>\n");
            }
        };

        /// Lines of the text above: the Points, connectivity, offsets and
        /// types arrays open on these lines.
        constexpr std::size_t points_line = 9;
        constexpr std::size_t connectivity_line = 14;
        constexpr std::size_t offsets_line = 17;
        constexpr std::size_t types_line = 20;

        // Cell 0 is a triangle (VTK type 5) on points 0, 1 and 2. Then comes one tetrahedron (type
        // 10) for each polyhedron, then a vertex cell (type 1) on the extra point. For a solid of
        // 8 points and 6 tetrahedra, that gives 9 points, 27 coordinates, 8 cells and offsets 3 7
        // 11 15 19 23 27 28.
        VtuSample vtu_sample(const TetrahedralSolid3D& solid)
        {
            VtuSample sample;
            const auto nb_vertices = solid.nb_vertices();
            std::vector<std::string> points;
            for (index_t v = 0; v < nb_vertices; v++)
            {
                points.push_back(solid.point(v).string());
            }
            // The extra point is used only by the final vertex cell, yet NumberOfPoints counts it.
            points.push_back("9 9 9");
            sample.points = absl::StrJoin(points, " ");
            std::vector<index_t> connectivity{0, 1, 2};
            std::vector<index_t> offsets{3};
            std::vector<index_t> types{5};
            for (index_t t = 0; t < solid.nb_polyhedra(); t++)
            {
                for (const auto vertex : solid.polyhedron_vertices(t))
                {
                    connectivity.push_back(vertex);
                }
                // Offsets are the running end of each cell in connectivity, for example 3 + 4 = 7
                // after the first tetrahedron.
                offsets.push_back(static_cast<index_t>(connectivity.size()));
                types.push_back(10);
            }
            // The extra point's index is nb_vertices, one past the solid's own points.
            connectivity.push_back(nb_vertices);
            offsets.push_back(static_cast<index_t>(connectivity.size()));
            types.push_back(1);
            sample.connectivity = absl::StrJoin(connectivity, " ");
            sample.offsets = absl::StrJoin(offsets, " ");
            sample.types = absl::StrJoin(types, " ");
            // NumberOfCells is types.size(), so it counts the triangle and the vertex cell as well
            // as the tetrahedra.
            sample.piece_attributes =
                absl::StrCat("NumberOfPoints=\"", nb_vertices + 1, "\" NumberOfCells=\"",
                             types.size(), "\"");
            return sample;
        }

        TEST(VtuReader, reads_the_tetrahedra_of_an_unstructured_grid)
        {
            const auto solid = test::structured_tetrahedral_solid(2);
            const auto path = test::io_temp_path("cube.vtu");
            // The reader must skip the triangle and the vertex cell, along with the unused extra
            // point, to give back the same solid.
            test::write_text(path, vtu_sample(*solid).text());
            const auto read = load_tetrahedral_solid(path);
            test::expect_same_solids(*solid, *read);
            // Each of the cube's 6 faces carries 2 x 2 squares, each split into 2 triangles.
            EXPECT_EQ(test::nb_border_facets(*read), 6u * 2 * 2 * 2);
            std::remove(path.c_str());
        }

        TEST(VtuReader, reads_back_what_the_writer_wrote)
        {
            // Large enough for the writer to send its text in several chunks.
            const auto solid = test::structured_tetrahedral_solid(20);
            const auto path = test::io_temp_path("written.vtu");
            save_solid_mesh_vtu(*solid, path);
            test::expect_same_solids(*solid, *load_tetrahedral_solid(path));
            std::remove(path.c_str());
        }

        struct MalformedCase
        {
            std::string name;
            // Applied to a fresh sample to introduce a single fault.
            std::function<void(VtuSample&)> edit;
            /// Line named by the message (from 1).
            std::size_t line;
            std::string message;
        };

        TEST(VtuReader, malformed_files_are_refused_with_file_line_and_element)
        {
            // One cell per side keeps every point index a single digit, so the character-position
            // edits below hit whole numbers. Dropping the last 6 characters (" 9 9 9") leaves 24
            // of the 27 coordinates.
            const auto solid = test::structured_tetrahedral_solid(1);
            // 8 points and the extra one; cells: a triangle, 6 tetrahedra
            // (cells 1 to 6), a vertex.
            const std::vector<MalformedCase> cases{
                {"not xml", [](VtuSample& s) { s.after_piece = "<Piece>\n"; }, 26,
                 "not well-formed XML"},
                {"poly data", [](VtuSample& s) { s.file_type = "PolyData"; }, 2,
                 "<VTKFile> is not <VTKFile type=\"UnstructuredGrid\">"},
                {"binary", [](VtuSample& s) { s.connectivity_format = "binary"; },
                 connectivity_line,
                 "<DataArray> \"connectivity\" has format \"binary\": only ASCII data "
                 "are read"},
                {"appended",
                 [](VtuSample& s)
                 {
                     // Appended data also need an AppendedData element after the grid. The failure
                     // names that element's line, 26.
                     s.connectivity_format = "appended";
                     s.after_grid = "<AppendedData encoding=\"raw\">_</AppendedData>\n";
                 },
                 26, "<AppendedData> holds appended data"},
                {"hexahedron", [](VtuSample& s) { s.types = "5 10 10 12 10 10 10 1"; },
                 types_line,
                 "cell 3 is a hexahedron (type 12): only tetrahedra (type 10) are read"},
                {"wedge", [](VtuSample& s) { s.types = "5 10 10 10 10 10 13 1"; },
                 types_line, "cell 6 is a wedge (type 13)"},
                {"point out of range",
                 [](VtuSample& s) { s.connectivity.replace(0, 1, "99"); },
                 connectivity_line, "value 0: point 99 does not exist (9 points)"},
                {"negative point",
                 [](VtuSample& s) { s.connectivity.replace(0, 1, "-1"); },
                 connectivity_line, "value 0: point -1 does not exist"},
                {"text index", [](VtuSample& s) { s.connectivity.replace(0, 1, "x"); },
                 connectivity_line, "value 0: \"x\" is not an integer"},
                {"decreasing offsets", [](VtuSample& s) { s.offsets.replace(0, 1, "9"); },
                 offsets_line, "offset 1 (7) is below the previous one (9)"},
                {"missing cell",
                 [](VtuSample& s)
                 { s.piece_attributes = "NumberOfPoints=\"9\" NumberOfCells=\"9\""; },
                 offsets_line, "<DataArray> \"offsets\" holds 8 values, 9 expected"},
                {"missing count",
                 [](VtuSample& s) { s.piece_attributes = "NumberOfCells=\"8\""; }, 4,
                 "<Piece> has NumberOfPoints=\"\", not a 32-bit count"},
                {"not finite", [](VtuSample& s) { s.points.replace(0, 1, "nan"); },
                 points_line, "value 0: \"nan\" is not a finite number"},
                {"short points",
                 [](VtuSample& s) { s.points.resize(s.points.size() - 6); }, points_line,
                 "holds 24 values, 27 expected"},
                {"triangle as tetrahedron",
                 [](VtuSample& s) { s.types.replace(0, 1, "10"); }, offsets_line,
                 "tetrahedron 0 has 3 points instead of 4"},
                {"repeated point",
                 [](VtuSample& s)
                 { s.connectivity.replace(6, 1, s.connectivity.substr(8, 1)); },
                 connectivity_line, "tetrahedron 1 has a repeated point"},
                {"second piece", [](VtuSample& s) { s.after_piece = "<Piece/>\n"; }, 25,
                 "<Piece> is a second piece; only one is read"},
                {"only triangles", [](VtuSample& s) { s.types = "5 5 5 5 5 5 5 1"; }, 0,
                 "holds no tetrahedron"},
            };
            // One path serves every case: each write overwrites it, and it is removed once at the
            // end.
            const auto path = test::io_temp_path("malformed.vtu");
            for (const auto& malformed : cases)
            {
                SCOPED_TRACE(malformed.name);
                auto sample = vtu_sample(*solid);
                // The edit works on a new sample each time, so faults never pile up. For example,
                // "decreasing offsets" turns 3 7 11 into 9 7 11. "repeated point" copies character
                // 8, the first tetrahedron's second point, over character 6, its first point.
                malformed.edit(sample);
                test::write_text(path, sample.text());
                test::expect_located_load_failure(path, malformed.line, malformed.message);
            }
            std::remove(path.c_str());
        }
    }  // namespace
}  // namespace orvel
