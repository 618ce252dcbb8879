/*
 * Each case is a list of tetrahedra given as indices into points(). One case list drives three
 * paths: solid_of hands the case to a builder, and msh_text and vtu_text write the same data as
 * Gmsh 4.1 and VTK UnstructuredGrid text. named() builds the expected message in each path's
 * numbering: tetrahedra from 0, Gmsh elements from tag 101, VTK cells from 0. The tests also check
 * that a refusal links no facet and keeps links set earlier. They also check that the valid cube
 * is read back intact.
 */
#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mesh/tetrahedral_mesh_input.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "tests/mesh/structured_solid.h"
#include "tests/mesh/test_vtk_io_helpers.h"

// Solids that are not volumes: two tetrahedra on the same vertices, or a
// triangle on three tetrahedra. Linking refuses them, naming the tetrahedra,
// whether the solid comes from a builder or from a file.
namespace orvel
{
    namespace
    {
        using Tetrahedra = std::vector<std::array<index_t, 4>>;

        /// The 8 corners of the unit cube (as structured_tetrahedral_solid(1)
        /// numbers them), then apexes 8 to 11 below it.
        std::vector<Point3D> points()
        {
            // The cube's points come from the n = 1 structured solid, so indices 0 to 7 match the
            // indices its tetrahedra use.
            const auto cube = test::structured_tetrahedral_solid(1);
            std::vector<Point3D> result;
            for (index_t v = 0; v < cube->nb_vertices(); v++)
            {
                result.push_back(cube->point(v));
            }
            // Apexes 8 to 11 sit at z = -1 to -4, under the bottom triangle (0, 1, 2). Tetrahedra
            // built on that triangle therefore get distinct fourth vertices.
            for (index_t k = 1; k <= 4; k++)
            {
                result.push_back(Point3D{{0.25, 0.25, -double(k)}});
            }
            return result;
        }

        /// The 6 tetrahedra of the unit cube, then the extra ones.
        Tetrahedra cube_and(const Tetrahedra& extra)
        {
            // The cube's six tetrahedra are copied in the solid's own order, so case index t is
            // cube tetrahedron t and the extras start at index 6.
            const auto cube = test::structured_tetrahedral_solid(1);
            Tetrahedra result;
            for (index_t t = 0; t < cube->nb_polyhedra(); t++)
            {
                const auto vertices = cube->polyhedron_vertices(t);
                result.push_back({vertices[0], vertices[1], vertices[2], vertices[3]});
            }
            result.insert(result.end(), extra.begin(), extra.end());
            return result;
        }

        // One non-volume input. named lists, in order, the tetrahedron indices the refusal message
        // must give.
        struct CorruptCase
        {
            std::string name;
            Tetrahedra tetrahedra;
            /// What the message says of the tetrahedra it names (by index).
            std::string fault;
            std::vector<index_t> named;
        };

        // "same" ends messages about duplicates in any vertex order; "shared" ends messages about
        // a facet lying on three or more tetrahedra.
        const std::string same = " have the same vertices";
        const std::string shared = " share one facet, which bounds two at most";

        std::vector<CorruptCase> corrupt_cases()
        {
            const auto cube = cube_and({});
            // t is cube tetrahedron 2, so appending it again as index 6 makes the duplicate pair
            // {2, 6}.
            const auto& t = cube[2];
            // With four tetrahedra on one triangle, only 0, 1 and 2 are expected in the message,
            // not 3.
            return {
                {"cube tetrahedron listed twice", cube_and({t}), same, {2, 6}},
                {"cube tetrahedron listed twice, vertices permuted",
                 cube_and({{t[3], t[1], t[0], t[2]}}),
                 same,
                 {2, 6}},
                // Each facet of the pair is on these two only.
                {"lone tetrahedron listed twice", {{0, 1, 3, 8}, {8, 3, 0, 1}}, same, {0, 1}},
                {"three tetrahedra on a triangle",
                 {{0, 1, 2, 8}, {0, 1, 2, 9}, {0, 1, 2, 10}},
                 shared,
                 {0, 1, 2}},
                {"four tetrahedra on a triangle",
                 {{0, 1, 2, 8}, {0, 1, 2, 9}, {0, 1, 2, 10}, {0, 1, 2, 11}},
                 shared,
                 {0, 1, 2}},
                // The cube's tetrahedra 0 and 3 share the triangle (0, 1, 7).
                {"a tetrahedron on an inner triangle of the cube",
                 cube_and({{0, 1, 7, 8}}),
                 shared,
                 {0, 3, 6}},
            };
        }

        // All twelve points are created, used or not, and then the tetrahedra in list order. The
        // expected messages take each tetrahedron's list position as its index. No adjacency is
        // computed here.
        std::unique_ptr<TetrahedralSolid3D> solid_of(const Tetrahedra& tetrahedra)
        {
            auto solid = TetrahedralSolid3D::create();
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            for (const auto& point : points())
            {
                builder->create_point(point);
            }
            for (const auto& tetrahedron : tetrahedra)
            {
                builder->create_tetrahedron(tetrahedron);
            }
            return solid;
        }

        /// Gmsh 4.1: node tags 1 to n, element tags 101 on.
        std::string msh_text(const Tetrahedra& tetrahedra)
        {
            // The node block is entity dimension 3, tag 1, non-parametric, holding every point
            // with tags 1 to n. The element block uses Gmsh type 4 (4-node tetrahedron) with tags
            // 101 to 100 + count, so seven tetrahedra end at tag 107.
            const auto all = points();
            std::string text =
                absl::StrCat("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 ", all.size(), " 1 ",
                             all.size(), "\n3 1 0 ", all.size(), "\n");
            // Gmsh 4.1 lists all node tags of a block before their coordinates.
            for (index_t v = 0; v < all.size(); v++)
            {
                absl::StrAppend(&text, v + 1, "\n");
            }
            for (const auto& point : all)
            {
                absl::StrAppend(&text, point.string(), "\n");
            }
            absl::StrAppend(&text, "$EndNodes\n$Elements\n1 ", tetrahedra.size(), " 101 ",
                            100 + tetrahedra.size(), "\n3 1 4 ", tetrahedra.size(), "\n");
            for (index_t e = 0; e < tetrahedra.size(); e++)
            {
                absl::StrAppend(&text, 101 + e);
                for (const auto vertex : tetrahedra[e])
                {
                    // Vertex indices shift by one to match the 1-based node tags.
                    absl::StrAppend(&text, " ", vertex + 1);
                }
                absl::StrAppend(&text, "\n");
            }
            return absl::StrCat(text, "$EndElements\n");
        }

        /// VTK UnstructuredGrid, cells 0 on.
        std::string vtu_text(const Tetrahedra& tetrahedra)
        {
            // VTK offsets are the running end of each cell in connectivity (4, 8, 12, ...), and
            // cell type 10 is the VTK tetrahedron.
            const auto all = points();
            std::vector<std::string> coordinates;
            for (const auto& point : all)
            {
                coordinates.push_back(point.string());
            }
            std::vector<std::string> connectivity;
            std::vector<std::string> offsets;
            for (const auto& tetrahedron : tetrahedra)
            {
                connectivity.push_back(absl::StrJoin(tetrahedron, " "));
                // offsets.size() + 1 is this cell's 1-based position, so its end is 4 times that.
                offsets.push_back(std::to_string(4 * (offsets.size() + 1)));
            }
            const auto array = [](const char* type, const char* name, const std::string& values)
            {
                return absl::StrCat("<DataArray type=\"", type, "\" Name=\"", name,
                                    "\" format=\"ascii\">", values, "</DataArray>\n");
            };
            return absl::StrCat(
                "<?xml version=\"1.0\"?>\n<VTKFile type=\"UnstructuredGrid\" version=\"1.0\">\n"
                "<UnstructuredGrid>\n<Piece NumberOfPoints=\"",
                all.size(), "\" NumberOfCells=\"", tetrahedra.size(),
                "\">\n<Points>\n<DataArray type=\"Float64\" NumberOfComponents=\"3\" "
                "format=\"ascii\">",
                absl::StrJoin(coordinates, " "), "</DataArray>\n</Points>\n<Cells>\n",
                array("Int64", "connectivity", absl::StrJoin(connectivity, " ")),
                array("Int64", "offsets", absl::StrJoin(offsets, " ")),
                array("UInt8", "types",
                      absl::StrJoin(std::vector<int>(tetrahedra.size(), 10), " ")),
                "</Cells>\n</Piece>\n</UnstructuredGrid>\n</VTKFile>\n");
        }

        /// "names a and b" with each index mapped to its id.
        std::string named(const CorruptCase& corrupt, const std::string& names, index_t first_id)
        {
            // Each named index is shifted by first_id, and the list is joined as "a, b and c". For
            // named {0, 3, 6}, names "Tetrahedra" and first_id 0, this gives "Tetrahedra 0, 3 and
            // 6" followed by the fault. back() is read unchecked, so named must not be empty.
            std::vector<std::string> ids;
            for (const auto t : corrupt.named)
            {
                ids.push_back(std::to_string(first_id + t));
            }
            const auto last = ids.back();
            ids.pop_back();
            return absl::StrCat(names, " ", absl::StrJoin(ids, ", "), " and ", last, corrupt.fault);
        }

        TEST(CorruptSolids, LinkingRefusesThemAndLinksNothing)
        {
            for (const auto& corrupt : corrupt_cases())
            {
                SCOPED_TRACE(corrupt.name);
                const auto solid = solid_of(corrupt.tetrahedra);
                // The expected text is the bracketed operation name followed by the named
                // tetrahedra.
                EXPECT_EQ(test::failure_message(
                              [&] {
                                  TetrahedralSolidBuilder3D::create(*solid)
                                      ->compute_polyhedron_adjacencies();
                              }),
                          "[SolidMeshBuilder::compute_polyhedron_adjacencies] " +
                              named(corrupt, "Tetrahedra", 0));
                // Every facet of every tetrahedron must still be on the border, so the refusal set
                // no adjacency at all.
                for (index_t t = 0; t < solid->nb_polyhedra(); t++)
                {
                    for (local_index_t f = 0; f < 4; f++)
                    {
                        EXPECT_TRUE(solid->is_polyhedron_facet_on_border({t, f}))
                            << t << " " << int{f};
                    }
                }
            }
        }

        TEST(CorruptSolids, LinksSetBeforeAreKept)
        {
            // The cube linked, then three tetrahedra on a new triangle: the
            // refusal leaves the cube's links as they were. (Linked facets
            // are not compared again: a tetrahedron added on an inner
            // triangle of the linked cube would only stay unlinked.)
            auto solid = solid_of(cube_and({}));
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->compute_polyhedron_adjacencies();
            // Records the cube's 24 facet links (6 tetrahedra × 4 facets) at position 4 * t + f,
            // before the failing call.
            std::vector<absl::optional<index_t>> links;
            for (index_t t = 0; t < 6; t++)
            {
                for (local_index_t f = 0; f < 4; f++)
                {
                    links.push_back(solid->polyhedron_adjacent({t, f}));
                }
            }
            for (const index_t apex : {8, 9, 10})
            {
                builder->create_tetrahedron({0, 1, 2, apex});
            }
            EXPECT_EQ(test::failure_message([&] { builder->compute_polyhedron_adjacencies(); }),
                      "[SolidMeshBuilder::compute_polyhedron_adjacencies] Tetrahedra 6, 7 "
                      "and 8 share one facet, which bounds two at most");
            for (index_t t = 0; t < solid->nb_polyhedra(); t++)
            {
                for (local_index_t f = 0; f < 4; f++)
                {
                    // The cube's tetrahedra must keep their recorded links, and the three new ones
                    // must stay unlinked.
                    EXPECT_EQ(solid->polyhedron_adjacent({t, f}),
                              t < 6 ? links[4 * t + f] : absl::nullopt)
                        << t << " " << int{f};
                }
            }
        }

        // Each case is written in both formats. The .msh message counts elements from tag 101 and
        // the .vtu message counts cells from 0; both quote the file path first.
        TEST(CorruptSolids, ReadersRefuseThemNamingTheElements)
        {
            for (const auto& corrupt : corrupt_cases())
            {
                SCOPED_TRACE(corrupt.name);
                const auto msh = test::io_temp_path("corrupt.msh");
                test::write_text(msh, msh_text(corrupt.tetrahedra));
                EXPECT_EQ(test::failure_message([&] { load_tetrahedral_solid(msh); }),
                          absl::StrCat("[load_tetrahedral_solid] File \"", msh,
                                       "\": ", named(corrupt, "elements", 101)));
                const auto vtu = test::io_temp_path("corrupt.vtu");
                test::write_text(vtu, vtu_text(corrupt.tetrahedra));
                EXPECT_EQ(test::failure_message([&] { load_tetrahedral_solid(vtu); }),
                          absl::StrCat("[load_tetrahedral_solid] File \"", vtu,
                                       "\": ", named(corrupt, "cells", 0)));
                // The temporary files are removed after each case, so the next case starts without
                // them.
                std::remove(msh.c_str());
                std::remove(vtu.c_str());
            }
        }

        TEST(CorruptSolids, ReadersAcceptTheValidCube)
        {
            const auto cube = cube_and({});
            for (const auto& [name, text] :
                 {std::pair{"cube.msh", msh_text(cube)}, std::pair{"cube.vtu", vtu_text(cube)}})
            {
                SCOPED_TRACE(name);
                const auto path = test::io_temp_path(name);
                test::write_text(path, text);
                const auto solid = load_tetrahedral_solid(path);
                // Twelve border facets: each of the cube's six square faces is split into two
                // triangles.
                EXPECT_EQ(solid->nb_polyhedra(), 6u);
                EXPECT_EQ(test::nb_border_facets(*solid), 12u);
                std::remove(path.c_str());
            }
        }
    }  // namespace
}  // namespace orvel
