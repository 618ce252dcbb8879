/*
 * Checks the BRep fixtures. fixture_cases lists each fixture with its expected counts and volume,
 * and the first test checks the built model against them, along with fixtures::check_model
 * reporting no problem. Other tests check box surface orientation, the roundness of the cylinder's
 * side, the cell-count limit and its message, and that check_model reports injected faults and
 * caps its list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/brep_builder.h"
#include "tests/basic/failure_message.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/fixtures/model_checker.h"

namespace orvel
{
    namespace
    {
        // The expected component, tetrahedron and unique-vertex counts, the number of
        // Corner-to-Line incidences, and the total volume for one fixture.
        struct FixtureCase
        {
            std::string name;
            std::function<BRep()> create;
            index_t blocks;
            index_t surfaces;
            index_t lines;
            index_t corners;
            index_t tetrahedra;
            index_t unique_vertices;
            index_t corner_line_relations;
            double volume;
        };

        std::vector<FixtureCase> fixture_cases()
        {
            const double pi = std::acos(-1.);
            std::vector<FixtureCase> cases;
            for (const index_t n : {1, 2, 3})
            {
                // A box of n cells per side has (n + 1)^3 vertices and 6 n^3 tetrahedra; n = 2
                // gives 27 and 48. Each of its 12 Lines has 2 Corners, giving 24 relations. A side
                // of 2 gives volume 8.
                const index_t v = (n + 1) * (n + 1) * (n + 1);
                cases.push_back({"box " + std::to_string(n),
                    [n] {
                        return fixtures::create_box({n, 2., Point3D{{-1, 5, 0.5}}});
                    },
                    1, 6, 12, 8, 6 * n * n * n, v, 24, 8.});
                // The cylinder's volume tends to pi r^2 h = 2 pi from below.
                cases.push_back({"cylinder " + std::to_string(n),
                    [n] {
                        return fixtures::create_cylinder({n, 2., {}});
                    },
                    1, 6, 12, 8, 6 * n * n * n, v, 24, n == 1 ? 4. : 2 * pi});
            }
            for (const index_t n : {1, 4})
            {
                // Two unit cubes side by side give (2n + 1)(n + 1)^2 vertices and volume 2. For
                // example, n = 4 gives 9 * 25 = 225 vertices and 768 tetrahedra. Only n >= 4
                // expects the extra embedded components.
                const index_t v = (2 * n + 1) * (n + 1) * (n + 1);
                const bool embedded = n >= 4;
                cases.push_back({"two blocks " + std::to_string(n),
                    [n] {
                        return fixtures::create_two_block_box({n, 1., {}});
                    },
                    2, embedded ? 12u : 11u, embedded ? 25u : 20u, embedded ? 16u : 12u,
                    12 * n * n * n, v, embedded ? 48u : 40u, 2.});
            }
            return cases;
        }

        // Sums the scalar triple product over 6 for each tetrahedron, which is its signed volume.
        // The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) gives +1/6. Wrongly oriented
        // tetrahedra reduce the sum.
        double block_volume(const SolidMesh<3>& mesh)
        {
            double volume{0};
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                const auto v = mesh.polyhedron_vertices(t);
                const Vector3D e1{mesh.point(v[0]), mesh.point(v[1])};
                const Vector3D e2{mesh.point(v[0]), mesh.point(v[2])};
                const Vector3D e3{mesh.point(v[0]), mesh.point(v[3])};
                volume += e1.dot(e2.cross(e3)) / 6;
            }
            return volume;
        }
    } // namespace

    TEST(Fixtures, CheckerAcceptsEveryFixture)
    {
        for (const auto& fixture : fixture_cases())
        {
            SCOPED_TRACE(fixture.name);
            const auto brep = fixture.create();
            for (const auto& problem : fixtures::check_model(brep))
            {
                ADD_FAILURE() << problem;
            }
            EXPECT_EQ(brep.nb_blocks(), fixture.blocks);
            EXPECT_EQ(brep.nb_surfaces(), fixture.surfaces);
            EXPECT_EQ(brep.nb_lines(), fixture.lines);
            EXPECT_EQ(brep.nb_corners(), fixture.corners);
            EXPECT_EQ(brep.nb_unique_vertices(), fixture.unique_vertices);
            index_t tetrahedra{0};
            double volume{0};
            for (const auto& block : brep.blocks())
            {
                EXPECT_EQ(block.mesh().type_name(), "TetrahedralSolid3D");
                tetrahedra += block.mesh().nb_polyhedra();
                volume += block_volume(block.mesh());
            }
            EXPECT_EQ(tetrahedra, fixture.tetrahedra);
            EXPECT_NEAR(
                volume, fixture.volume, fixture.name.rfind("cylinder", 0) == 0 ? 0.7 : 1e-9);
            // The faceted volume may fall short of the target but must never exceed it.
            EXPECT_LE(volume, fixture.volume + 1e-9);
            index_t corner_line_relations{0};
            for (const auto& corner : brep.corners())
            {
                corner_line_relations += brep.incidences(corner).size();
            }
            EXPECT_EQ(corner_line_relations, fixture.corner_line_relations);
        }
    }

    TEST(Fixtures, BoxSurfacesFaceOutward)
    {
        const auto brep = fixtures::create_box({2, 1., {}});
        const Point3D centre{{0.5, 0.5, 0.5}};
        for (const auto& surface : brep.surfaces())
        {
            const auto& mesh = surface.mesh();
            // A side of 1 with n = 2 puts 2 x 2 squares of 2 triangles on each face.
            EXPECT_EQ(mesh.nb_polygons(), 8u);
            EXPECT_EQ(brep.incidences(surface).size(), 1u);
            for (index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++)
            {
                const auto normal = mesh.polygon_normal(polygon);
                ASSERT_TRUE(normal);
                const Vector3D outward{centre, mesh.point(mesh.polygon_vertex({polygon, 0}))};
                // The normal is checked against the vector from the box centre to a vertex of the
                // polygon; a positive dot product means the normal points outward.
                EXPECT_GT(normal->dot(outward), 0.);
            }
        }
        for (const auto& line : brep.lines())
        {
            EXPECT_EQ(line.mesh().nb_edges(), 2u);
            EXPECT_EQ(brep.incidences(line).size(), 2u);
        }
    }

    TEST(Fixtures, CylinderSideIsRound)
    {
        const auto brep = fixtures::create_cylinder({4, 2., Point3D{{1, 1, 0}}});
        // Surfaces 0 to 3 are the former x and y faces: on the circle of
        // radius 1 around (2, 2).
        for (index_t s = 0; s < 4; s++)
        {
            const auto& mesh = brep.surfaces()[s].mesh();
            for (index_t v = 0; v < mesh.nb_vertices(); v++)
            {
                // The axis runs through (2, 2) because the origin (1, 1, 0) is shifted by half of
                // the side 2. Each point is measured from the axis at its own height.
                const Vector3D radial{Point3D{{2, 2, mesh.point(v).value(2)}}, mesh.point(v)};
                EXPECT_NEAR(radial.length(), 1., 1e-12);
            }
        }
    }

    TEST(Fixtures, CellCountsAreBoundByIds)
    {
        // 6 n^3 tetrahedra bind first: (n + 1)^3 vertices still fit at 1624.
        const std::uint64_t largest = fixtures::max_box_cells();
        EXPECT_EQ(largest, 894u);
        EXPECT_LE(6 * largest * largest * largest, NO_ID);
        EXPECT_GT(6 * (largest + 1) * (largest + 1) * (largest + 1), NO_ID);

        const std::vector<std::pair<std::string, std::function<BRep(index_t)>>> builders{
            {"box", [](index_t n) { return fixtures::create_box({n, 1., {}}); }},
            {"cylinder", [](index_t n) { return fixtures::create_cylinder({n, 1., {}}); }},
            {"two blocks", [](index_t n) { return fixtures::create_two_block_box({n, 1., {}}); }},
        };
        for (const auto& builder : builders)
        {
            // At 1626 the vertex count wraps past 2^32.
            for (const index_t cells : {895u, 1626u, NO_ID})
            {
                SCOPED_TRACE(builder.first + " of " + std::to_string(cells) + " cells");
                // Every builder gives the same message for every count tried. It names the given
                // count and the limit 894.
                EXPECT_EQ(test::failure_message([&] { builder.second(cells); }),
                    "[fixtures] " + std::to_string(cells)
                        + " cells along a Block side are too many: vertex and tetrahedron "
                          "counts must fit 32-bit ids, which allows at most 894");
            }
        }
    }

    TEST(Fixtures, CheckerFindsFaults)
    {
        {
            SCOPED_TRACE("Surface without triangles");
            auto brep = fixtures::create_box({1, 1., {}});
            BRepBuilder{brep}.set_surface_mesh(
                brep.surfaces()[0].id(), TriangulatedSurface<3>::create());
            EXPECT_FALSE(fixtures::check_model(brep).empty());
        }
        {
            SCOPED_TRACE("Vertex on a wrong unique vertex");
            auto brep = fixtures::create_box({2, 1., {}});
            // Remaps a Surface vertex onto unique vertex 13, which no longer matches its position.
            BRepBuilder{brep}.set_unique_vertex({brep.surfaces()[0].component_id(), 0}, 13);
            const auto problems = fixtures::check_model(brep);
            EXPECT_FALSE(problems.empty());
        }
        {
            SCOPED_TRACE("Problems are capped");
            auto brep = fixtures::create_box({3, 1., {}});
            // An empty mesh on a Block of 3 cells per side yields more problems than the cap. The
            // cap of 5 gives 5 entries plus one closing line that starts with "... and ".
            BRepBuilder{brep}.set_block_mesh(brep.blocks()[0].id(), TetrahedralSolid<3>::create());
            const auto problems = fixtures::check_model(brep, 5);
            ASSERT_EQ(problems.size(), 6u);
            EXPECT_EQ(problems.back().rfind("... and ", 0), 0u);
        }
    }
} // namespace orvel
