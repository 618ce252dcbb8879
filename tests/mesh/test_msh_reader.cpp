/*
 * Tests the Gmsh 4.1 ASCII reader behind load_tetrahedral_solid. msh_sample writes a structured
 * solid as file lines and records the indices of the places the tests edit. The file includes
 * content the reader must skip: extra sections, non-tetrahedron element blocks, a node outside the
 * solid and parametric coordinates. The tests read the file back with LF and CRLF line ends and
 * turn some tetrahedra over. They also apply one edit per malformed case and check the located
 * error message, plus refusals of missing files and unknown extensions.
 */
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/mesh/tetrahedral_mesh_input.h"
#include "tests/mesh/structured_solid.h"
#include "tests/mesh/test_vtk_io_helpers.h"

namespace orvel
{
    namespace
    {
        /// A Gmsh 4.1 file of a solid, as lines, with the places that the
        /// malformed cases edit.
        struct MshSample
        {
            // File lines without terminators; the size_t fields below are 0-based indices into
            // this vector, set while it is filled.
            std::vector<std::string> lines;
            std::size_t format{0};
            std::size_t nodes_header{0};
            std::size_t first_tag{0};
            std::size_t first_coordinates{0};
            std::size_t end_nodes{0};
            std::size_t elements_header{0};
            std::size_t tetrahedron_block{0};
            std::size_t first_tetrahedron{0};

            // Appends the terminator after every line, the last included, and lets the same sample
            // be written with CRLF.
            std::string text(const char* newline = "\n") const
            {
                return absl::StrCat(absl::StrJoin(lines, newline), newline);
            }
        };

        // Tags start at 10 and step by 3 (vertex 2 gives 16), so the reader must map tags rather
        // than use them as indices.
        std::string node_tag(index_t vertex)
        {
            return std::to_string(10 + 3 * vertex);
        }

        /// The solid's nodes in two blocks (the first on a surface entity,
        /// with parametric coordinates), with non-contiguous tags, plus one
        /// node used only by a point element; its tetrahedra after a point
        /// block and a triangle block; comments and entities to skip.
        MshSample msh_sample(const TetrahedralSolid3D& solid)
        {
            MshSample sample;
            auto& lines = sample.lines;
            const auto nb_vertices = solid.nb_vertices();
            // Half the vertices, rounded down, go to the surface block; the rest go to the volume
            // block.
            const auto nb_first = nb_vertices / 2;
            // The version line "4.1 0 8" comes right after "$MeshFormat", hence one past the
            // current size.
            sample.format = lines.size() + 1;
            // The physical name contains "$Nodes" inside quotes, so a reader that matched section
            // names anywhere on a line would stop there.
            lines.insert(lines.end(),
                         {"$MeshFormat", "4.1 0 8", "$EndMeshFormat", "$PhysicalNames",
                          "1", "3 1 \"the $Nodes volume\"", "$EndPhysicalNames",
                          "$Entities", "1 0 1 1", "1 0 0 0 0", "1 0 0 0 1 1 1 0 0",
                          "1 0 0 0 1 1 1 0 1 1", "$EndEntities", "$Nodes"});
            sample.nodes_header = lines.size();
            // Nodes section header: 3 entity blocks and nb_vertices + 1 nodes in all, counting the
            // extra node of the point entity.
            lines.push_back(
                absl::StrCat("3 ", nb_vertices + 1, " 1 ", node_tag(nb_vertices)));
            // A block on point entity 1 (dimension 0, no parametric coordinates) with one node,
            // used only by the point element.
            lines.insert(lines.end(), {"0 1 0 1", "1", "0.5 -7 1e3"});
            // Surface block (dimension 2, parametric flag 1). In format 4.1 all of a block's tags
            // come before its coordinate lines.
            lines.push_back(absl::StrCat("2 1 1 ", nb_first));
            sample.first_tag = lines.size();
            for (index_t v = 0; v < nb_first; v++)
            {
                lines.push_back(node_tag(v));
            }
            sample.first_coordinates = lines.size();
            const auto coordinates = [&](index_t v) { return solid.point(v).string(); };
            for (index_t v = 0; v < nb_first; v++)
            {
                // A parametric surface node carries u v after x y z, so each line has 5 values;
                // the "missing parameters" case relies on this.
                lines.push_back(absl::StrCat(coordinates(v), " 0.25 0.75"));
            }
            // Volume block (dimension 3, parametric flag 0), which holds the remaining vertices.
            lines.push_back(absl::StrCat("3 1 0 ", nb_vertices - nb_first));
            for (index_t v = nb_first; v < nb_vertices; v++)
            {
                lines.push_back(node_tag(v));
            }
            for (index_t v = nb_first; v < nb_vertices; v++)
            {
                lines.push_back(coordinates(v));
            }
            sample.end_nodes = lines.size();
            lines.insert(lines.end(), {"$EndNodes", "$Elements"});
            sample.elements_header = lines.size();
            const auto nb_tetrahedra = solid.nb_polyhedra();
            // Element count nb_tetrahedra + 3 covers the point element and the two triangles. For
            // a solid of size 2 (48 tetrahedra), this gives "3 51 1 148".
            lines.push_back(
                absl::StrCat("3 ", nb_tetrahedra + 3, " 1 ", 100 + nb_tetrahedra));
            // A type 15 (point) block with tag 1 and a type 2 (triangle) block with tags 2 and 3,
            // both of which the reader skips.
            lines.insert(lines.end(),
                         {"0 1 15 1", "1 " + node_tag(nb_vertices), "2 1 2 2",
                          "2 " + node_tag(0) + " " + node_tag(1) + " " + node_tag(2),
                          "3 " + node_tag(1) + " " + node_tag(2) + " " + node_tag(3)});
            sample.tetrahedron_block = lines.size();
            // Dimension 3, entity 1, type 4 (4-node tetrahedron); the malformed cases rewrite this
            // line.
            lines.push_back(absl::StrCat("3 1 4 ", nb_tetrahedra));
            sample.first_tetrahedron = lines.size();
            for (index_t t = 0; t < nb_tetrahedra; t++)
            {
                // Element tags start at 100; node tags follow the solid's local corner order.
                std::string line = std::to_string(100 + t);
                for (const auto vertex : solid.polyhedron_vertices(t))
                {
                    absl::StrAppend(&line, " ", node_tag(vertex));
                }
                lines.push_back(line);
            }
            // A $NodeData section after the elements, which the reader skips.
            lines.insert(lines.end(), {"$EndElements", "$NodeData", "1", "\"ignored\"",
                                       "$EndNodeData"});
            return sample;
        }

        TEST(MshReader, reads_the_tetrahedra_of_a_gmsh_file)
        {
            // Size 2 gives 27 vertices and 48 tetrahedra, numbers that the malformed cases below
            // rely on.
            const auto solid = test::structured_tetrahedral_solid(2);
            const auto sample = msh_sample(*solid);
            for (const auto* newline : {"\n", "\r\n"})
            {
                SCOPED_TRACE(newline[0] == '\r' ? "CRLF" : "LF");
                // The upper-case extension checks that ".MSH" is accepted as well.
                const auto path = test::io_temp_path("cube.MSH");
                test::write_text(path, sample.text(newline));
                test::WarningCapture capture;
                const auto read = load_tetrahedral_solid(path);
                // The node of the point element is dropped: the others keep
                // their file order, which is the solid's.
                test::expect_same_solids(*solid, *read);
                // 6 cube faces, each of 2 × 2 squares, each split into 2 triangles: 48 border
                // facets.
                EXPECT_EQ(test::nb_border_facets(*read), 6u * 2 * 2 * 2);
                // None of the skipped content may produce a warning.
                EXPECT_TRUE(capture.warnings.empty());
                std::remove(path.c_str());
            }
        }

        TEST(MshReader, negative_tetrahedra_are_turned_over_with_one_warning)
        {
            // A single cube: 6 tetrahedra, of which t = 0, 2 and 4 are flipped, matching the count
            // of 3 in the warning.
            const auto solid = test::structured_tetrahedral_solid(1);
            auto sample = msh_sample(*solid);
            // Swapping the first two nodes of every other tetrahedron.
            for (index_t t = 0; t < solid->nb_polyhedra(); t += 2)
            {
                const auto vertices = solid->polyhedron_vertices(t);
                sample.lines[sample.first_tetrahedron + t] = absl::StrCat(
                    100 + t, " ", node_tag(vertices[1]), " ", node_tag(vertices[0]), " ",
                    node_tag(vertices[2]), " ", node_tag(vertices[3]));
            }
            const auto path = test::io_temp_path("negative.msh");
            test::write_text(path, sample.text());
            test::WarningCapture capture;
            const auto read = load_tetrahedral_solid(path);
            ASSERT_EQ(read->nb_polyhedra(), solid->nb_polyhedra());
            for (index_t t = 0; t < read->nb_polyhedra(); t++)
            {
                // Every tetrahedron read must have positive volume, the flipped ones included.
                EXPECT_GT(read->tetrahedron(t).signed_volume(), 0.) << t;
            }
            // All flipped tetrahedra are reported together in a single warning.
            ASSERT_EQ(capture.warnings.size(), 1u);
            EXPECT_NE(
                capture.warnings[0].find("tetrahedra of negative volume turned over: 3"),
                std::string::npos)
                << capture.warnings[0];
            std::remove(path.c_str());
        }

        struct MalformedCase
        {
            std::string name;
            // Edits a fresh sample in place; line is evaluated on the edited sample, since some
            // edits change the line count.
            std::function<void(MshSample&)> edit;
            /// Line named by the message (from 1), 0 for the last line.
            std::function<std::size_t(const MshSample&)> line;
            std::string message;
        };

        std::size_t line_of(std::size_t index)
        {
            // Turns a 0-based index into the 1-based line number that error messages use.
            return index + 1;
        }

        std::vector<MalformedCase> malformed_cases()
        {
            using Sample = MshSample;
            return {
                {"other version", [](Sample& s) { s.lines[s.format] = "2.2 0 8"; },
                 [](const Sample& s) { return line_of(s.format); },
                 "format version \"2.2\": only version 4.1 is read"},
                {"binary", [](Sample& s) { s.lines[s.format] = "4.1 1 8"; },
                 [](const Sample& s) { return line_of(s.format); },
                 "file type \"1\": only ASCII files"},
                {"not gmsh",
                 [](Sample& s) {
                     s.lines = {"", "solid cube"};
                 },
                 [](const Sample&) { return std::size_t{2}; },
                 "not a Gmsh file: $MeshFormat expected first"},
                {"truncated elements",
                 [](Sample& s) { s.lines.resize(s.first_tetrahedron + 3); },
                 [](const Sample& s) { return line_of(s.first_tetrahedron + 2); },
                 "the file ends where an element is expected"},
                {"truncated nodes",
                 [](Sample& s) { s.lines.resize(s.first_coordinates + 1); },
                 [](const Sample& s) { return line_of(s.first_coordinates); },
                 "the file ends where a coordinate line is expected"},
                {"text coordinate",
                 [](Sample& s) { s.lines[s.first_coordinates] = "0 abc 0 1 1"; },
                 [](const Sample& s) { return line_of(s.first_coordinates); },
                 "\"abc\" is not a finite coordinate"},
                {"infinite coordinate",
                 [](Sample& s) { s.lines[s.first_coordinates] = "0 0 inf 1 1"; },
                 [](const Sample& s) { return line_of(s.first_coordinates); },
                 "\"inf\" is not a finite coordinate"},
                {"missing parameters",
                 [](Sample& s) { s.lines[s.first_coordinates] = "0 0 0"; },
                 [](const Sample& s) { return line_of(s.first_coordinates); },
                 "5 values (node coordinates) expected, 3 found"},
                {"node count",
                 [](Sample& s)
                 { s.lines[s.nodes_header] = absl::StrCat("3 29 1 ", node_tag(27)); },
                 [](const Sample& s) { return line_of(s.end_nodes - 1); },
                 "the node blocks hold 28 nodes, 29 declared"},
                {"text tag", [](Sample& s) { s.lines[s.first_tag] = "1O"; },
                 [](const Sample& s) { return line_of(s.first_tag); },
                 "\"1O\" is not a valid node tag"},
                {"duplicate tag",
                 [](Sample& s) { s.lines[s.first_tag + 1] = node_tag(0); },
                 [](const Sample& s) { return line_of(s.first_tag + 1); },
                 "node tag 10 appears twice"},
                {"missing end of nodes",
                 [](Sample& s) { s.lines[s.end_nodes] = "$EndNode"; },
                 [](const Sample& s) { return line_of(s.end_nodes); },
                 "$EndNodes expected, \"$EndNode\" found"},
                {"unknown node",
                 [](Sample& s) { s.lines[s.first_tetrahedron] = "100 10 13 99999 16"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "element 100: node tag 99999 not found"},
                {"repeated node",
                 [](Sample& s) { s.lines[s.first_tetrahedron] = "100 10 13 13 16"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "element 100 has a repeated node"},
                {"three nodes",
                 [](Sample& s) { s.lines[s.first_tetrahedron] = "100 10 13 16"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "5 values (element tag and 4 node tags) expected, 4 found"},
                {"hexahedra",
                 [](Sample& s) { s.lines[s.tetrahedron_block] = "3 1 5 48"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "element 100 is a hexahedron (type 5): only 4-node tetrahedra (type 4) "
                 "are "
                 "read"},
                {"prisms", [](Sample& s) { s.lines[s.tetrahedron_block] = "3 1 6 48"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "element 100 is a prism (type 6)"},
                {"second order",
                 [](Sample& s) { s.lines[s.tetrahedron_block] = "3 1 11 48"; },
                 [](const Sample& s) { return line_of(s.first_tetrahedron); },
                 "element 100 is a 10-node second-order tetrahedron (type 11)"},
                {"block longer than declared",
                 [](Sample& s)
                 {
                     // The total is raised to 52, so only the block count of 49 is wrong; the 49th
                     // element line is $EndElements.
                     s.lines[s.elements_header] = "3 52 1 148";
                     s.lines[s.tetrahedron_block] = "3 1 4 49";
                 },
                 [](const Sample& s) { return line_of(s.first_tetrahedron + 48); },
                 "the element block ends after 48 of its 49 elements"},
                {"element count",
                 [](Sample& s) { s.lines[s.elements_header] = "3 50 1 148"; },
                 [](const Sample& s) { return line_of(s.tetrahedron_block); },
                 "the element blocks hold more than the 50 elements declared"},
                {"no volume",
                 [](Sample& s) { s.lines[s.tetrahedron_block] = "2 1 4 48"; }, nullptr,
                 "holds no tetrahedron"},
                {"no elements", [](Sample& s) { s.lines.resize(s.elements_header - 1); },
                 [](const Sample& s) { return line_of(s.elements_header - 2); },
                 "the file ends without an $Elements section"},
                {"unterminated section",
                 [](Sample& s) { s.lines.insert(s.lines.begin() + 3, "$Periodic"); },
                 [](const Sample& s) { return s.lines.size(); },
                 "section $Periodic has no $EndPeriodic line"},
                {"stray text", [](Sample& s) { s.lines.push_back("12 13"); },
                 [](const Sample& s) { return s.lines.size(); },
                 "\"12\" is outside any section"},
            };
        }

        TEST(MshReader, malformed_files_are_refused_with_file_line_and_element)
        {
            const auto solid = test::structured_tetrahedral_solid(2);
            // One path is rewritten for every case and removed only after the loop.
            const auto path = test::io_temp_path("malformed.msh");
            for (const auto& malformed : malformed_cases())
            {
                SCOPED_TRACE(malformed.name);
                // A fresh sample per case keeps edits from accumulating.
                auto sample = msh_sample(*solid);
                malformed.edit(sample);
                test::write_text(path, sample.text());
                test::expect_located_load_failure(
                    path, malformed.line ? malformed.line(sample) : 0, malformed.message);
            }
            std::remove(path.c_str());
        }

        TEST(MshReader, missing_files_and_unknown_extensions_are_refused)
        {
            const auto missing = test::io_temp_path("missing.msh");
            // The message includes the system error text for the missing file.
            EXPECT_EQ(test::failure_message([&] { load_tetrahedral_solid(missing); }),
                      "[load_tetrahedral_solid] Cannot open file \"" + missing +
                          "\": No such file or directory");
            // The extension decides the format before the file is opened, so "mesh.stl" is refused
            // without existing.
            EXPECT_EQ(
                test::failure_message([] { load_tetrahedral_solid("mesh.stl"); }),
                "[load_tetrahedral_solid] File \"mesh.stl\": unknown extension \"stl\"; "
                "tetrahedral meshes are read from .msh and .vtu files");
        }
    }  // namespace
}  // namespace orvel
