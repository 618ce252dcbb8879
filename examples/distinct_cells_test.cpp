/*
 * Tests first_of_each_cell and its mesh wrappers by building cells as corner lists, handing them
 * over through a callback and comparing the returned flags with expected ones. A table of small
 * cases covers exact and moved copies, reordered corners, neighbours, points, edges and non-finite
 * coordinates. A seeded random block checks that the count is exact, a two-copy hexahedral mesh
 * checks that the flags make solid_quality count the volume once, and a last test checks the
 * rejected tolerances. All tests share one cell size and a tolerance of a thousandth of it.
 */
#include "examples/distinct_cells.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/mesh_quality.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/point_set_builder.h"

namespace
{
    using namespace orvel;

    constexpr double size = 0.1;
    // With size 0.1 this is 1e-4, so copies moved by 1e-5 match while a neighbour 0.1 away or a
    // corner 2e-4 off does not.
    constexpr double tolerance = size * 1e-3;

    constexpr std::array<std::array<double, 3>, 8> unit_cube{
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

    /// The corners of the cube of edge `size` at `origin`, corner k moved by
    /// moves[k], listed from corner `first` on.
    CellCorners cube(const Point3D& origin, const std::array<Vector3D, 8>& moves = {},
                     local_index_t first = 0)
    {
        CellCorners corners;
        for (local_index_t k = 0; k < 8; k++)
        {
            // Rotating the start lists the same eight corners in another order: first = 3 gives
            // corners 3, 4, 5, 6, 7, 0, 1, 2.
            const auto c = static_cast<local_index_t>((first + k) % 8);
            Point3D corner = origin;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                // Origin plus size times the unit corner plus that corner's move; with the default
                // zero moves, corner 6 of a cube at the origin is (0.1, 0.1, 0.1).
                corner.set_value(
                    axis, corner.value(axis) + size * unit_cube[c][axis] + moves[c].value(axis));
            }
            corners.push_back(corner);
        }
        return corners;
    }

    std::vector<bool> first_of(const std::vector<CellCorners>& cells)
    {
        // The lambda returns a copy of the cell on every call, as first_of_each_cell may ask for
        // the same cell several times.
        return first_of_each_cell(static_cast<index_t>(cells.size()), tolerance,
                                  [&cells](index_t cell) { return cells[cell]; });
    }

    TEST(DistinctCells, copies_match_within_the_tolerance_and_neighbours_do_not)
    {
        // The centre of this cube lies on a bucket boundary along every axis:
        // copies moved by 1e-4 of a cell either way still match.
        const Point3D origin{{1000 * tolerance, -500 * tolerance, 20 * tolerance}};
        std::array<Vector3D, 8> forward;
        std::array<Vector3D, 8> backward;
        std::array<Vector3D, 8> one_corner_off;
        for (local_index_t k = 0; k < 8; k++)
        {
            // Even and odd corners move in opposite senses by 1e-5 along x and z, and all of them
            // move by 1e-5 along y.
            const double step = (k % 2 == 0 ? 1. : -1.) * size * 1e-4;
            forward[k] = Vector3D{{step, size * 1e-4, -step}};
            // Forward and backward copies then differ by 2e-5 per coordinate, about 3.5e-5 in
            // distance, still under the tolerance.
            backward[k] = forward[k] * -1.;
        }
        // Only corner 6 moves, by 2e-4, twice the tolerance, which alone must keep the whole cell
        // from matching.
        one_corner_off[6] = Vector3D{{2 * tolerance, 0., 0.}};
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        struct Case
        {
            std::string name;
            std::vector<CellCorners> cells;
            std::vector<bool> first;
        };
        const std::vector<Case> cases{
            {"exact copy", {cube(origin), cube(origin)}, {true, false}},
            {"copies moved across bucket boundaries",
             {cube(origin, forward), cube(origin, backward), cube(origin)},
             {true, false, false}},
            {"corners listed in another order",
             {cube(origin), cube(origin, forward, 3)},
             {true, false}},
            {"neighbour cube",
             {cube(origin),
              cube(Point3D{{origin.value(0) + size, origin.value(1), origin.value(2)}})},
             {true, true}},
            {"one corner beyond the tolerance",
             {cube(origin), cube(origin, one_corner_off)},
             {true, true}},
            {"points",
             {{Point3D{{0., 0., 0.}}}, {Point3D{{1e-5, 0., 0.}}}, {Point3D{{1., 0., 0.}}}},
             {true, false, true}},
            {"collapsed edge and full edge",
             {{Point3D{{0., 0., 0.}}, Point3D{{0., 0., 0.}}},
              {Point3D{{0., 0., 0.}}, Point3D{{size, 0., 0.}}},
              {Point3D{{size, 0., 0.}}, Point3D{{0., 0., 0.}}}},
             {true, true, false}},
            {"non-finite cells match nothing",
             {{Point3D{{nan, 0., 0.}}}, {Point3D{{nan, 0., 0.}}}},
             {true, true}},
            {"no cell", {}, {}}};
        for (const auto& test_case : cases)
        {
            SCOPED_TRACE(test_case.name);
            // SCOPED_TRACE tags any failure with the case name.
            EXPECT_EQ(first_of(test_case.cells), test_case.first);
        }
    }

    // A 5 x 5 x 5 block of cubes, each returned three times with every corner
    // moved at random by up to 1e-4 of a cell: rounding corners to a grid
    // would split some copies; the count must be exact.
    TEST(DistinctCells, randomly_moved_copies_count_once)
    {
        // A fixed seed makes the moves, and so any failure, the same on every run.
        std::mt19937 random{11};
        std::uniform_real_distribution<double> move{-size * 1e-4, size * 1e-4};
        std::vector<CellCorners> cells;
        for (int copy = 0; copy < 3; copy++)
        {
            for (int c = 0; c < 125; c++)
            {
                std::array<Vector3D, 8> moves;
                for (auto& corner_move : moves)
                {
                    corner_move = Vector3D{{move(random), move(random), move(random)}};
                }
                cells.push_back(
                    cube(Point3D{{size * (c % 5), size * (c / 5 % 5), size * (c / 25)}}, moves));
            }
        }
        const auto first = first_of(cells);
        EXPECT_EQ(nb_first(first), 125u);
        // The first 125 cells are the first copy, so each of them must be the first of its kind.
        for (index_t c = 0; c < 125; c++)
        {
            EXPECT_TRUE(first[c]) << c;
        }
    }

    TEST(DistinctCells, mesh_elements_and_their_volume_count_once)
    {
        auto solid = HybridSolid<3>::create();
        auto builder = HybridSolidBuilder<3>::create(*solid);
        for (int copy = 0; copy < 2; copy++)
        {
            // The vertex count before this copy, so the second hexahedron uses its own points 8 to
            // 15 rather than sharing the first copy's.
            const auto offset = solid->nb_vertices();
            for (const auto& corner : cube(Point3D{}))
            {
                builder->create_point(corner);
            }
            builder->create_hexahedron({offset, offset + 1, offset + 2, offset + 3, offset + 4,
                                        offset + 5, offset + 6, offset + 7});
        }
        const auto first = first_of_each_polyhedron(*solid, tolerance);
        EXPECT_EQ(first, (std::vector<bool>{true, false}));
        // With the flags only the first hexahedron counts, giving a volume of 0.001; without them
        // both count, giving 0.002.
        const auto distinct = solid_quality(*solid, first);
        EXPECT_EQ(distinct.nb_hexahedra, 1u);
        EXPECT_NEAR(distinct.volume, size * size * size, 1e-15);
        EXPECT_NEAR(solid_quality(*solid).volume, 2 * size * size * size, 1e-15);

        auto points = PointSet<3>::create();
        auto point_builder = PointSetBuilder<3>::create(*points);
        point_builder->create_point(Point3D{{0., 0., 0.}});
        // 1e-5 along y is within the tolerance, so the second point is a copy.
        point_builder->create_point(Point3D{{0., 1e-5, 0.}});
        EXPECT_EQ(first_of_each_point(*points, tolerance), (std::vector<bool>{true, false}));
    }

    TEST(DistinctCells, tolerance_must_be_positive_and_finite)
    {
        for (const double bad : {0., -1., std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()})
        {
            // Zero cells are passed, so the tolerance must be rejected even when there is nothing
            // to compare.
            EXPECT_THROW(first_of_each_cell(0, bad, [](index_t) { return CellCorners{}; }),
                         std::invalid_argument)
                << bad;
        }
    }
}  // namespace
