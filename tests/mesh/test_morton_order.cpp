/*
 * Tests the Morton (space-filling curve) ordering of points and of tetrahedral solids. The helpers
 * describe a solid without reference to its numbering: sorted corner positions, plus a count of
 * adjacent facets. A seeded random renumbering gives an input whose indices carry no spatial
 * order. The first test checks that morton_ordered leaves its input untouched and keeps the
 * geometry and adjacency. It also checks that the result depends only on geometry and groups
 * vertices and tetrahedra spatially. The second test pins down morton_order on small point sets,
 * including ties and degenerate coordinates.
 */
#include "platform/mesh/morton_order.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mesh/tetrahedral_solid_builder.h"
#include "tests/mesh/structured_solid.h"

namespace
{
    using namespace orvel;

    using Tetrahedron = std::array<std::array<double, 3>, 4>;

    // The tetrahedra as their corner positions (local order kept), sorted.
    std::vector<Tetrahedron> tetrahedra(const TetrahedralSolid<3>& solid)
    {
        // Corners are stored as positions rather than vertex indices, so two numberings of the
        // same solid give equal results.
        std::vector<Tetrahedron> result;
        for (index_t t = 0; t < solid.nb_polyhedra(); t++)
        {
            Tetrahedron corners;
            const auto vertices = solid.polyhedron_vertices(t);
            for (index_t c = 0; c < 4; c++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    corners[c][axis] = solid.point(vertices[c]).value(axis);
                }
            }
            // Each tetrahedron keeps its local corner order, so a tetrahedron that was turned over
            // would not compare equal.
            result.push_back(corners);
        }
        // Sorting the tetrahedra makes the comparison independent of how they are numbered.
        std::sort(result.begin(), result.end());
        return result;
    }

    // Counts (tetrahedron, facet) pairs that have a neighbour, so each interior face counts twice
    // and border faces count zero; equal counts show that adjacency survived renumbering.
    index_t nb_adjacencies(const TetrahedralSolid<3>& solid)
    {
        index_t count = 0;
        for (index_t t = 0; t < solid.nb_polyhedra(); t++)
        {
            for (local_index_t f = 0; f < 4; f++)
            {
                count += solid.polyhedron_adjacent({t, f}) ? 1 : 0;
            }
        }
        return count;
    }

    // The same solid with vertices and tetrahedra numbered at random.
    std::unique_ptr<TetrahedralSolid<3>> shuffled(const TetrahedralSolid<3>& solid)
    {
        // A fixed seed makes the mt19937 sequence, and so the shuffle, the same on every run.
        std::mt19937 random{5};
        std::vector<index_t> vertices(solid.nb_vertices());
        std::iota(vertices.begin(), vertices.end(), 0);
        // After the shuffle, vertices[v] is the old vertex that takes the new index v.
        std::shuffle(vertices.begin(), vertices.end(), random);
        std::vector<index_t> new_vertex(vertices.size());
        for (index_t v = 0; v < vertices.size(); v++)
        {
            // Inverts that permutation: vertices = {2, 0, 1} gives new_vertex[2] = 0,
            // new_vertex[0] = 1, new_vertex[1] = 2.
            new_vertex[vertices[v]] = v;
        }
        std::vector<index_t> order(solid.nb_polyhedra());
        std::iota(order.begin(), order.end(), 0);
        // The same generator continues, so the tetrahedron order is drawn independently of the
        // vertex permutation.
        std::shuffle(order.begin(), order.end(), random);
        auto result = TetrahedralSolid<3>::create();
        auto builder = TetrahedralSolidBuilder<3>::create(*result);
        builder->create_vertices(solid.nb_vertices());
        for (index_t v = 0; v < vertices.size(); v++)
        {
            builder->set_point(v, solid.point(vertices[v]));
        }
        for (const auto t : order)
        {
            const auto corners = solid.polyhedron_vertices(t);
            // Corners are mapped in their local order, which keeps every tetrahedron's
            // orientation.
            builder->create_tetrahedron({new_vertex[corners[0]], new_vertex[corners[1]],
                                         new_vertex[corners[2]], new_vertex[corners[3]]});
        }
        // The copy is built from scratch and has no adjacency until it is computed here;
        // nb_adjacencies needs it.
        builder->compute_polyhedron_adjacencies();
        return result;
    }

    TEST(MortonOrder, renumbered_solid_keeps_its_geometry_and_forgets_the_input_numbering)
    {
        auto solid = test::structured_tetrahedral_solid(4);
        // The reference solid gets its adjacency too, so its nb_adjacencies is a meaningful
        // baseline.
        TetrahedralSolidBuilder<3>::create(*solid)->compute_polyhedron_adjacencies();
        const auto scrambled = shuffled(*solid);
        // Captured before ordering so the next check can show that morton_ordered did not modify
        // its argument.
        const auto before = tetrahedra(*scrambled);
        const auto ordered = morton_ordered(*scrambled);
        EXPECT_EQ(tetrahedra(*scrambled), before) << "the input is left unchanged";
        ASSERT_EQ(ordered->nb_vertices(), solid->nb_vertices());
        // The ordered solid is built from the scrambled one, yet holds exactly the reference
        // solid's tetrahedra.
        EXPECT_EQ(tetrahedra(*ordered), tetrahedra(*solid));
        EXPECT_EQ(nb_adjacencies(*ordered), nb_adjacencies(*solid));

        // Ordering the unscrambled solid must give the same vertex at every index, so the result
        // depends on positions alone and not on input numbering.
        const auto from_original = morton_ordered(*solid);
        for (index_t v = 0; v < solid->nb_vertices(); v++)
        {
            EXPECT_EQ(ordered->point(v), from_original->point(v)) << v;
        }
        // Morton order on the lattice: the first cube's eight corners first.
        for (index_t v = 0; v < 8; v++)
        {
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                // Only the first eight indices are checked, against the bound of the first lattice
                // cube.
                EXPECT_LE(ordered->point(v).value(axis), 1.) << v;
            }
        }
        // Tetrahedra by their lowest vertex.
        index_t previous = 0;
        // The lowest vertex index must never decrease from one tetrahedron to the next.
        for (index_t t = 0; t < ordered->nb_polyhedra(); t++)
        {
            const auto vertices = ordered->polyhedron_vertices(t);
            const auto lowest = *std::min_element(vertices.begin(), vertices.end());
            EXPECT_LE(previous, lowest);
            previous = lowest;
        }
    }

    TEST(MortonOrder, points_follow_the_curve_with_ties_in_input_order)
    {
        // NaN and infinity exercise coordinates that cannot be placed on the curve directly.
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();
        struct Case
        {
            const char* name;
            std::vector<Point3D> points;
            std::vector<index_t> order;
        };
        const std::vector<Case> cases{
            {"empty", {}, {}},
            {"one point", {Point3D{{4., 5., 6.}}}, {0}},
            // x is the lowest bit: (1,0,0) before (0,1,0) before (0,0,1).
            {"unit steps",
             {Point3D{{0., 0., 1.}}, Point3D{{0., 1., 0.}}, Point3D{{1., 0., 0.}},
              Point3D{{0., 0., 0.}}},
             {3, 2, 1, 0}},
            {"coincident points",
             {Point3D{{1., 1., 1.}}, Point3D{{0., 0., 0.}}, Point3D{{1., 1., 1.}},
              Point3D{{0., 0., 0.}}},
             {1, 3, 0, 2}},
            {"flat along z",
             {Point3D{{1., 1., 7.}}, Point3D{{0., 1., 7.}}, Point3D{{1., 0., 7.}}},
             {2, 1, 0}},
            {"non-finite coordinates count as the low end",
             {Point3D{{1., 1., 1.}}, Point3D{{nan, 0., 0.}}, Point3D{{0., 0., 0.}},
              Point3D{{inf, 1., 1.}}},
             {1, 2, 0, 3}}};
        // Each case's order lists input indices in curve order. In "coincident points", the two
        // (0,0,0) points (indices 1 and 3) tie and keep input order, then the two (1,1,1) points
        // follow as 0 and 2. In "flat along z", z is shared, so (1,0), (0,1) and (1,1) get codes
        // 1, 2 and 3, giving 2, 1, 0.
        for (const auto& test_case : cases)
        {
            // SCOPED_TRACE adds the case name to any failure inside this iteration.
            SCOPED_TRACE(test_case.name);
            EXPECT_EQ(morton_order(test_case.points), test_case.order);
        }
    }
}  // namespace
