/*
 * Checks the barycentric coordinate functions for segments, triangles and tetrahedra in three
 * ways: against hand-traced values, against random elements from fixed seeds, and against
 * degenerate inputs. The random checks rebuild the point from its coordinates with combine. They
 * also require each vertex to map to a unit vector through expect_unit. Degenerate elements must
 * throw a QuenmarException, and expect_degenerate compares its message verbatim.
 */
#include <gtest/gtest.h>

#include "platform/geometry/barycentric_coordinates.h"

#include "tests/geometry/random_geometry.h"

namespace orvel
{
    namespace
    {
        // Absolute bound for results from random elements, whose conditioning varies; the
        // hand-built cases below use 1e-15.
        constexpr double TOLERANCE = 1e-9;

        /// sum_k lambda[k] * vertex[k], summed from the origin.
        template <index_t dimension, std::size_t count>
        Point<dimension> combine(const std::array<double, count>& lambdas,
            const std::array<Point<dimension>, count>& vertices)
        {
            // The weighted sum from the origin equals the affine combination of the vertices only
            // when the weights sum to one, so callers check that sum separately.
            Point<dimension> result;
            for (std::size_t k = 0; k < count; k++)
            {
                result += vertices[k] * lambdas[k];
            }
            return result;
        }

        // Requires lambdas to be the unit vector for index one: 1 there and 0 elsewhere, as at a
        // vertex. For example, vertex 2 of a triangle must give (0, 0, 1).
        template <std::size_t count>
        void expect_unit(const std::array<double, count>& lambdas, std::size_t one)
        {
            for (std::size_t k = 0; k < count; k++)
            {
                EXPECT_NEAR(lambdas[k], k == one ? 1. : 0., TOLERANCE);
            }
        }

        // Passes only when function throws QuenmarException with exactly message; any other
        // exception type propagates out of the test.
        template <typename Function>
        void expect_degenerate(Function&& function, const char* message)
        {
            try
            {
                function();
                // Reached only if function returned, so a missing throw is reported instead of
                // passing silently.
                FAIL() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                EXPECT_STREQ(error.what(), message);
            }
        }
    } // namespace

    // For the segment from 2 to 4 the parameter is t = (x - 2) / 2 and the coordinates are (1 - t,
    // t). Values outside [0, 1] show that coordinates extrapolate instead of clamping; for
    // example, x = 5 gives t = 1.5 and lambdas (-0.5, 1.5).
    TEST(SegmentBarycentricCoordinates, ParameterAlongTheSegmentExtrapolates)
    {
        const Segment<1> segment{Point<1>{{2.}}, Point<1>{{4.}}};
        struct Case
        {
            double x;
            double t;
        };
        // x = 1.98 gives t = -0.01, so a point just before the first vertex keeps a small negative
        // coordinate.
        for (const auto& c : {Case{2., 0.}, Case{4., 1.}, Case{3.5, 0.75}, Case{5., 1.5},
                 Case{1.98, -0.01}})
        {
            // Labels any failure with the x of its case.
            SCOPED_TRACE(c.x);
            const auto lambdas = segment_barycentric_coordinates(Point<1>{{c.x}}, segment);
            EXPECT_NEAR(lambdas[0], 1. - c.t, 1e-15);
            EXPECT_NEAR(lambdas[1], c.t, 1e-15);
        }
        // Off the line, the projection's parameter.
        const auto lambdas = segment_barycentric_coordinates(Point<3>{{1., 7., -2.}},
            Segment<3>{Point<3>{{0., 0., 0.}}, Point<3>{{2., 0., 0.}}});
        // (1, 7, -2) projects to (1, 0, 0), halfway between 0 and 2 on the x axis, so lambdas[1]
        // is 0.5 whatever the off-line y and z are.
        EXPECT_DOUBLE_EQ(lambdas[1], 0.5);
        // Both ends at 3 make a zero-length segment, which must throw with this exact message.
        expect_degenerate(
            [] {
                segment_barycentric_coordinates(
                    Point<1>{{1.}}, Segment<1>{Point<1>{{3.}}, Point<1>{{3.}}});
            },
            "[segment_barycentric_coordinates] Segment is degenerate");
    }

    // Over 300 random triangles and points in [-3, 3]^2, the coordinates must sum to one and
    // recombine to p, whichever side of the triangle p lies on.
    TEST(TriangleBarycentricCoordinates, ReproduceRandomPoints2D)
    {
        test::RandomPoints random{13, -3., 3.};
        for (int trial = 0; trial < 300; trial++)
        {
            const Triangle<2> triangle{random.point<2>(), random.point<2>(), random.point<2>()};
            const auto p = random.point<2>();
            const auto lambdas = triangle_barycentric_coordinates(p, triangle);
            EXPECT_NEAR(lambdas[0] + lambdas[1] + lambdas[2], 1., TOLERANCE);
            EXPECT_TRUE(combine(lambdas, triangle.vertices()).inexact_equal(p));
            for (std::size_t k = 0; k < 3; k++)
            {
                // Each vertex k must give the k-th unit vector.
                expect_unit(triangle_barycentric_coordinates(triangle.vertices()[k], triangle), k);
            }
        }
    }

    // Builds a point with known coordinates (1 - a - b, a, b) and lifts it off the plane; the
    // expected values require the coordinates of its orthogonal projection onto the plane.
    TEST(TriangleBarycentricCoordinates, ReproduceTheProjectionIn3D)
    {
        test::RandomPoints random{19, -3., 3.};
        for (int trial = 0; trial < 300; trial++)
        {
            const Triangle<3> triangle{random.point<3>(), random.point<3>(), random.point<3>()};
            const auto& v = triangle.vertices();
            // base = v0 + a (v1 - v0) + b (v2 - v0), then lifted along the normal.
            const double a = random.number();
            const double b = random.number();
            const auto base = v[0] + Vector<3>{v[0], v[1]} * a + Vector<3>{v[0], v[2]} * b;
            // Moving along the normal does not change the projection onto the plane, so the
            // coordinates must stay those of base.
            const auto lifted = base + triangle.normal().value() * 2.5;
            const auto lambdas = triangle_barycentric_coordinates(lifted, triangle);
            EXPECT_NEAR(lambdas[0], 1. - a - b, TOLERANCE);
            EXPECT_NEAR(lambdas[1], a, TOLERANCE);
            EXPECT_NEAR(lambdas[2], b, TOLERANCE);
            // The recombination lands on base, not on lifted, so the component along the normal is
            // dropped.
            EXPECT_TRUE(combine(lambdas, v).inexact_equal(base));
            expect_unit(triangle_barycentric_coordinates(triangle.vertices()[2], triangle), 2);
        }
    }

    // For the unit right triangle, (1, 1) = -v0 + v1 + v2, giving (-1, 1, 1); the coordinates sum
    // to one and one is negative.
    TEST(TriangleBarycentricCoordinates, OutsidePointsAndDegenerateTriangles)
    {
        const Triangle<2> triangle{Point<2>{{0., 0.}}, Point<2>{{1., 0.}}, Point<2>{{0., 1.}}};
        const auto lambdas = triangle_barycentric_coordinates(Point<2>{{1., 1.}}, triangle);
        EXPECT_NEAR(lambdas[0], -1., 1e-15);
        EXPECT_NEAR(lambdas[1], 1., 1e-15);
        EXPECT_NEAR(lambdas[2], 1., 1e-15);
        // Three collinear 2D points have zero area and must throw.
        expect_degenerate(
            [] {
                triangle_barycentric_coordinates(Point<2>{},
                    Triangle<2>{Point<2>{{0., 0.}}, Point<2>{{1., 1.}}, Point<2>{{2., 2.}}});
            },
            "[triangle_barycentric_coordinates] Triangle is degenerate");
        // In 3D, two coincident vertices also make the triangle degenerate.
        expect_degenerate(
            [] {
                triangle_barycentric_coordinates(Point<3>{},
                    Triangle<3>{Point<3>{{1., 0., 0.}}, Point<3>{{1., 0., 0.}},
                        Point<3>{{2., 2., 2.}}});
            },
            "[triangle_barycentric_coordinates] Triangle is degenerate");
    }

    // The same reconstruction and unit-vertex checks as in 2D, with four coordinates over random
    // tetrahedra from seed 23.
    TEST(TetrahedronBarycentricCoordinates, ReproduceRandomPoints)
    {
        test::RandomPoints random{23, -3., 3.};
        for (int trial = 0; trial < 300; trial++)
        {
            const Tetrahedron tetrahedron{
                random.point<3>(), random.point<3>(), random.point<3>(), random.point<3>()};
            const auto p = random.point<3>();
            const auto lambdas = tetrahedron_barycentric_coordinates(p, tetrahedron);
            EXPECT_NEAR(lambdas[0] + lambdas[1] + lambdas[2] + lambdas[3], 1., TOLERANCE);
            EXPECT_TRUE(combine(lambdas, tetrahedron.vertices()).inexact_equal(p));
            for (std::size_t k = 0; k < 4; k++)
            {
                expect_unit(
                    tetrahedron_barycentric_coordinates(tetrahedron.vertices()[k], tetrahedron), k);
            }
        }
        // All four vertices lie in the plane z = 0, so the volume is zero and the call must throw.
        expect_degenerate(
            [] {
                tetrahedron_barycentric_coordinates(Point<3>{},
                    Tetrahedron{Point<3>{{0., 0., 0.}}, Point<3>{{1., 0., 0.}},
                        Point<3>{{0., 1., 0.}}, Point<3>{{1., 1., 0.}}});
            },
            "[tetrahedron_barycentric_coordinates] Tetrahedron is degenerate");
    }
} // namespace orvel
