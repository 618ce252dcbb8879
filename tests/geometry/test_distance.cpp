/*
 * Tests the point-to-element distance functions and their nearest points for segments, triangles
 * and tetrahedra. Hand-traced cases cover each region of an element, plus degenerate elements.
 * Random cases check the nearest point with two helpers: expect_inside requires its barycentric
 * coordinates to be nonnegative, and expect_nearest_point_property applies the optimality
 * inequality at the vertices. The distance is also compared with point_point_distance to the
 * returned point, so the two outputs must agree.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/geometry/barycentric_coordinates.h"
#include "platform/geometry/distance.h"

#include "tests/geometry/random_geometry.h"

namespace orvel
{
    namespace
    {
        constexpr double TOLERANCE = 1e-9;

        /// A point q of a convex set C is the one nearest to p exactly when
        /// (p - q) . (x - q) <= 0 for every x of C; for a polytope it is
        /// enough to check its vertices.
        template <index_t dimension, std::size_t count>
        void expect_nearest_point_property(const Point<dimension>& p, const Point<dimension>& q,
            const std::array<Point<dimension>, count>& vertices)
        {
            // away points from q to p; a positive dot product with a q->vertex direction would
            // mean that moving toward that vertex brings q closer to p. For the segment
            // (0,0)-(4,0) with p = (1,2) and q = (1,0), away is (0,2) and both dot products are 0.
            const Vector<dimension> away{q, p};
            for (const auto& vertex : vertices)
            {
                // Checking the vertices is enough because the dot product is linear in x, so its
                // maximum over a polytope is reached at a vertex.
                EXPECT_LE(away.dot(Vector<dimension>{q, vertex}), TOLERANCE);
            }
        }

        // A point lies in the closed element when all its barycentric coordinates are nonnegative;
        // TOLERANCE absorbs rounding on the boundary, where the nearest point to an outside p
        // lies.
        template <std::size_t count>
        void expect_inside(const std::array<double, count>& lambdas)
        {
            for (const double lambda : lambdas)
            {
                EXPECT_GE(lambda, -TOLERANCE);
            }
        }
    } // namespace

    // The difference (2, 3, 6) has length 7.
    TEST(PointPointDistance, Euclidean)
    {
        EXPECT_DOUBLE_EQ(point_point_distance(Point<3>{{1., 2., 3.}}, Point<3>{{3., 5., 9.}}), 7.);
        EXPECT_DOUBLE_EQ(point_point_distance(Point<1>{{-2.}}, Point<1>{{3.}}), 5.);
    }

    // For the segment from the origin to (4,0): before maps to the start at distance sqrt(9 + 16)
    // = 5, and after maps to the end, also at 5. beside maps to its foot (1,0), and a point on the
    // segment is its own projection.
    TEST(PointSegmentDistance, RegionsOfTheSegment)
    {
        const Segment<2> segment{Point<2>{{0., 0.}}, Point<2>{{4., 0.}}};
        struct Case
        {
            const char* name;
            Point<2> point;
            double distance;
            Point<2> nearest;
        };
        for (const auto& c : {Case{"before", Point<2>{{-3., 4.}}, 5., Point<2>{{0., 0.}}},
                 Case{"after", Point<2>{{7., -4.}}, 5., Point<2>{{4., 0.}}},
                 Case{"beside", Point<2>{{1., 2.}}, 2., Point<2>{{1., 0.}}},
                 Case{"on", Point<2>{{3., 0.}}, 0., Point<2>{{3., 0.}}}})
        {
            SCOPED_TRACE(c.name);
            EXPECT_DOUBLE_EQ(point_segment_distance(c.point, segment), c.distance);
            // Projections are compared exactly because every expected point here is exactly
            // representable.
            EXPECT_EQ(point_segment_projection(c.point, segment), c.nearest);
        }
        // This 1D segment runs from 2 down to -1, so vertex order must not matter: 0.5 is inside,
        // 3 is 1 past the end at 2, and -1.01 is 0.01 past the end at -1.
        const Segment<1> line{Point<1>{{2.}}, Point<1>{{-1.}}};
        EXPECT_DOUBLE_EQ(point_segment_distance(Point<1>{{0.5}}, line), 0.);
        EXPECT_DOUBLE_EQ(point_segment_distance(Point<1>{{3.}}, line), 1.);
        EXPECT_NEAR(point_segment_distance(Point<1>{{-1.01}}, line), 0.01, 1e-15);
        // A segment with equal ends acts as the point (1,1,1), which is at distance 2 from
        // (1,1,3).
        const Segment<3> point_like{Point<3>{{1., 1., 1.}}, Point<3>{{1., 1., 1.}}};
        EXPECT_DOUBLE_EQ(point_segment_distance(Point<3>{{1., 1., 3.}}, point_like), 2.);
    }

    TEST(PointSegmentDistance, RandomNearestPointProperty)
    {
        test::RandomPoints random{3};
        for (int trial = 0; trial < 500; trial++)
        {
            const Segment<3> segment{random.point<3>(), random.point<3>()};
            const auto p = random.point<3>();
            // The projection must lie on the segment and satisfy the nearest-point inequality.
            const auto q = point_segment_projection(p, segment);
            expect_inside(segment_barycentric_coordinates(q, segment));
            expect_nearest_point_property(p, q, segment.vertices());
            EXPECT_NEAR(point_segment_distance(p, segment), point_point_distance(p, q), 1e-15);
        }
    }

    // Points inside the triangle, at a vertex, or on the hypotenuse x + y = 1 give an exact zero
    // distance and themselves as nearest point.
    TEST(PointTriangleDistance, PointsInsideA2DTriangleAreTheirOwnNearestPoint)
    {
        const Triangle<2> triangle{Point<2>{{0., 0.}}, Point<2>{{1., 0.}}, Point<2>{{0., 1.}}};
        for (const auto& p : {Point<2>{{0.25, 0.25}}, Point<2>{{0., 0.}}, Point<2>{{0.5, 0.5}}})
        {
            const auto [distance, nearest] = point_triangle_distance(p, triangle);
            EXPECT_EQ(distance, 0.);
            EXPECT_EQ(nearest, p);
        }
        // (1,1) projects onto the hypotenuse at (0.5,0.5), at distance sqrt(0.25 + 0.25) =
        // sqrt(0.5).
        const auto [distance, nearest] = point_triangle_distance(Point<2>{{1., 1.}}, triangle);
        EXPECT_DOUBLE_EQ(distance, std::sqrt(0.5));
        EXPECT_TRUE(nearest.inexact_equal(Point<2>{{0.5, 0.5}}));
    }

    TEST(PointTriangleDistance, RandomNearestPointProperty2D)
    {
        test::RandomPoints random{5};
        for (int trial = 0; trial < 1000; trial++)
        {
            const Triangle<2> triangle{random.point<2>(), random.point<2>(), random.point<2>()};
            const auto p = random.point<2>();
            const auto [distance, q] = point_triangle_distance(p, triangle);
            expect_inside(triangle_barycentric_coordinates(q, triangle));
            expect_nearest_point_property(p, q, triangle.vertices());
            EXPECT_NEAR(distance, point_point_distance(p, q), 1e-15);
        }
    }

    // In 3D, q must also lie in the triangle's plane, so the normal dotted with v0->q must be
    // zero.
    TEST(PointTriangleDistance, RandomNearestPointProperty3D)
    {
        test::RandomPoints random{7};
        for (int trial = 0; trial < 1000; trial++)
        {
            const Triangle<3> triangle{random.point<3>(), random.point<3>(), random.point<3>()};
            const auto p = random.point<3>();
            const auto [distance, q] = point_triangle_distance(p, triangle);
            // q lies in the triangle's plane and inside it.
            const auto normal = triangle.normal().value();
            EXPECT_NEAR(normal.dot(Vector<3>{triangle.vertices()[0], q}), 0., TOLERANCE);
            expect_inside(triangle_barycentric_coordinates(q, triangle));
            expect_nearest_point_property(p, q, triangle.vertices());
            EXPECT_NEAR(distance, point_point_distance(p, q), 1e-15);
        }
    }

    // a, b and c are collinear on x = y, z = 0, with b between a and c, so every ordering and the
    // copy with a repeated vertex reduce to the segment a-c. p lies beyond c, offset by (1,1,1),
    // whose length is sqrt(3).
    TEST(PointTriangleDistance, DegenerateTrianglesAreTheirHull)
    {
        const Point<3> a{{0., 0., 0.}};
        const Point<3> b{{1., 1., 0.}};
        const Point<3> c{{3., 3., 0.}};
        const Point<3> p{{4., 4., 1.}};
        for (const auto& triangle : {Triangle<3>{a, b, c}, Triangle<3>{b, c, a},
                 Triangle<3>{c, a, b}, Triangle<3>{a, c, c}})
        {
            const auto [distance, nearest] = point_triangle_distance(p, triangle);
            EXPECT_DOUBLE_EQ(distance, std::sqrt(3.));
            EXPECT_TRUE(nearest.inexact_equal(c));
        }
        // Three equal vertices reduce to the origin, which is at distance 5 from (3,4).
        const Triangle<2> point_like{Point<2>{}, Point<2>{}, Point<2>{}};
        const auto [distance, nearest] = point_triangle_distance(Point<2>{{3., 4.}}, point_like);
        EXPECT_DOUBLE_EQ(distance, 5.);
        EXPECT_EQ(nearest, Point<2>{});
    }

    // Swapping v0 and v1 flips the orientation, which must not change the results. (1,1,1)
    // projects onto the face x + y + z = 1 at its centroid (1/3, 1/3, 1/3), at distance (3 -
    // 1)/sqrt(3).
    TEST(PointTetrahedronDistance, InsidePointsGiveZeroAndThemselves)
    {
        const Tetrahedron tetrahedron{Point<3>{{0., 0., 0.}}, Point<3>{{1., 0., 0.}},
            Point<3>{{0., 1., 0.}}, Point<3>{{0., 0., 1.}}};
        const auto& v = tetrahedron.vertices();
        const Tetrahedron inverted{v[1], v[0], v[2], v[3]};
        for (const auto& element : {tetrahedron, inverted})
        {
            for (const auto& p : {Point<3>{{0.1, 0.2, 0.3}}, Point<3>{{0., 0., 0.}},
                     Point<3>{{0.25, 0.25, 0.25}}})
            {
                const auto [distance, nearest] = point_tetrahedron_distance(p, element);
                EXPECT_EQ(distance, 0.);
                EXPECT_EQ(nearest, p);
            }
            const auto [distance, nearest] =
                point_tetrahedron_distance(Point<3>{{1., 1., 1.}}, element);
            EXPECT_NEAR(distance, 2. / std::sqrt(3.), 1e-12);
            EXPECT_TRUE(nearest.inexact_equal(Point<3>{{1. / 3., 1. / 3., 1. / 3.}}));
        }
    }

    // Inside points are classified by the tetrahedron's own barycentric coordinates with no
    // tolerance, and they must give an exact zero and themselves. The counter ensures that enough
    // random points fall inside to exercise that branch.
    TEST(PointTetrahedronDistance, RandomNearestPointProperty)
    {
        test::RandomPoints random{11};
        index_t inside{0};
        for (int trial = 0; trial < 1000; trial++)
        {
            const Tetrahedron tetrahedron{
                random.point<3>(), random.point<3>(), random.point<3>(), random.point<3>()};
            const auto p = random.point<3>();
            const auto [distance, q] = point_tetrahedron_distance(p, tetrahedron);
            const auto lambdas = tetrahedron_barycentric_coordinates(p, tetrahedron);
            const bool p_inside =
                *std::min_element(lambdas.begin(), lambdas.end()) >= 0.;
            if (p_inside)
            {
                inside++;
                EXPECT_EQ(distance, 0.);
                EXPECT_EQ(q, p);
                continue;
            }
            expect_inside(tetrahedron_barycentric_coordinates(q, tetrahedron));
            expect_nearest_point_property(p, q, tetrahedron.vertices());
            EXPECT_NEAR(distance, point_point_distance(p, q), 1e-15);
        }
        EXPECT_GT(inside, 10u);
    }

    TEST(PointTetrahedronDistance, FlatTetrahedronIsTheUnionOfItsFacets)
    {
        // Four coplanar points forming a square: the point above its centre is
        // at the plane distance, not at the distance of some facet edge.
        const Tetrahedron flat{Point<3>{{0., 0., 0.}}, Point<3>{{2., 0., 0.}},
            Point<3>{{2., 2., 0.}}, Point<3>{{0., 2., 0.}}};
        // (1,1,0) lies on the diagonal shared by the facets (0,0)-(2,0)-(2,2) and
        // (0,0)-(2,2)-(0,2), so the foot of the perpendicular is reached through a facet.
        const auto [distance, nearest] = point_tetrahedron_distance(Point<3>{{1., 1., 3.}}, flat);
        EXPECT_DOUBLE_EQ(distance, 3.);
        EXPECT_TRUE(nearest.inexact_equal(Point<3>{{1., 1., 0.}}));
    }
} // namespace orvel
