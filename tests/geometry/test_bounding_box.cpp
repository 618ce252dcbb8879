/*
 * Tests BoundingBox growth, containment and intersection with other boxes, segments and triangles
 * in one to three dimensions. Fixed cases pin the boundary rules and the behaviour of the empty
 * box. They also cover elements whose own boxes overlap the box even though the element passes
 * beside a corner. Randomised typed tests compare BoundingBox::intersects with
 * clipping_intersects, an independent Sutherland-Hodgman clip, over thousands of draws. They
 * require both outcomes to occur often enough for the agreement to mean something.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/geometry/segment.h"
#include "platform/geometry/triangle.h"

#include "tests/geometry/random_geometry.h"

namespace orvel
{
    namespace
    {
        // The random tests pass unordered corners, so they rely on add_point taking per-axis
        // minima and maxima.
        template <index_t dimension>
        BoundingBox<dimension> make_box(const Point<dimension>& a, const Point<dimension>& b)
        {
            BoundingBox<dimension> box;
            box.add_point(a);
            box.add_point(b);
            return box;
        }

        /// Independent reference: clips the convex hull of the points (taken as
        /// a closed polygon) by the box's half-spaces one after the other
        /// (Sutherland-Hodgman); the element meets the box when something
        /// remains.
        template <index_t dimension>
        bool clipping_intersects(
            const BoundingBox<dimension>& box, std::vector<Point<dimension>> polygon)
        {
            // Each axis gives two half-spaces, min <= x and x <= max. A segment is passed as a
            // two-point polygon whose edges go there and back, which still clips to the right
            // piece.
            for (index_t axis = 0; axis < dimension; axis++)
            {
                for (const double side : {-1., 1.})
                {
                    // side -1 selects the min face and side 1 the max face.
                    const double bound = side < 0 ? box.min().value(axis) : box.max().value(axis);
                    // Inside when side * (x - bound) <= 0.
                    const auto offset = [&](const Point<dimension>& p) {
                        // For side -1 this is min - x, which is nonpositive when x >= min; for
                        // side 1 it is x - max, which is nonpositive when x <= max. For example,
                        // min 0 and x = -0.5 give 0.5, so the point is outside.
                        return side * (p.value(axis) - bound);
                    };
                    std::vector<Point<dimension>> clipped;
                    for (std::size_t i = 0; i < polygon.size(); i++)
                    {
                        const auto& current = polygon[i];
                        const auto& next = polygon[(i + 1) % polygon.size()];
                        const double f0 = offset(current);
                        const double f1 = offset(next);
                        // Points exactly on a face have offset zero and are kept, so an element
                        // that only touches the box counts as meeting it, matching the inclusive
                        // boundary tested below.
                        if (f0 <= 0.)
                        {
                            clipped.push_back(current);
                        }
                        // A crossing point is added only on a strict sign change; an endpoint
                        // lying exactly on the plane is kept in the step where it is the current
                        // point.
                        if ((f0 < 0. && f1 > 0.) || (f0 > 0. && f1 < 0.))
                        {
                            // The offset is linear along current->next and vanishes at parameter
                            // f0 / (f0 - f1); for example, f0 = -1 and f1 = 3 give 0.25.
                            clipped.push_back(
                                current + Vector<dimension>{current, next} * (f0 / (f0 - f1)));
                        }
                    }
                    polygon = std::move(clipped);
                    // Later half-spaces cannot add points to an empty polygon, so the element
                    // misses the box.
                    if (polygon.empty())
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        // Turns a dimension into a type so that typed tests can be parameterised by it.
        template <index_t d>
        struct Dimension
        {
            static constexpr index_t value = d;
        };
    } // namespace

    // The default box is empty: it contains nothing and meets nothing, not even elements spanning
    // ±1e300 that would cover any finite box.
    TEST(BoundingBox, EmptyBoxHoldsAndMeetsNothing)
    {
        const BoundingBox<2> empty;
        EXPECT_TRUE(empty.empty());
        EXPECT_FALSE(empty.contains(Point<2>{}));
        const auto unit = make_box(Point<2>{{-1., -1.}}, Point<2>{{1., 1.}});
        EXPECT_FALSE(empty.intersects(unit));
        EXPECT_FALSE(unit.intersects(empty));
        EXPECT_FALSE(empty.intersects(empty));
        EXPECT_FALSE(empty.intersects(Segment<2>{Point<2>{{-1e300, 0.}}, Point<2>{{1e300, 0.}}}));
        EXPECT_FALSE(empty.intersects(Triangle<2>{
            Point<2>{{-1e300, -1e300}}, Point<2>{{1e300, -1e300}}, Point<2>{{0., 1e300}}}));

        // Adding an empty box must leave the box unchanged, so min and max are compared exactly.
        auto grown = unit;
        grown.add_box(empty);
        EXPECT_EQ(grown.min(), unit.min());
        EXPECT_EQ(grown.max(), unit.max());
    }

    // After the single point (1, 5, -2), min equals max. Adding (-1, 6, 0) and the box [0,
    // 0.5]x[0, 1]x[0, 3] gives min (-1, 0, -2) and max (1, 6, 3). The centre is their midpoint (0,
    // 3, 0.5), and the diagonal max - min is (2, 6, 5).
    TEST(BoundingBox, GrowsByPointsAndBoxes)
    {
        BoundingBox<3> box;
        box.add_point(Point<3>{{1., 5., -2.}});
        EXPECT_FALSE(box.empty());
        EXPECT_EQ(box.min(), box.max());
        EXPECT_TRUE(box.contains(Point<3>{{1., 5., -2.}}));
        box.add_point(Point<3>{{-1., 6., 0.}});
        box.add_box(make_box(Point<3>{{0., 0., 0.}}, Point<3>{{0.5, 1., 3.}}));
        EXPECT_EQ(box.min(), (Point<3>{{-1., 0., -2.}}));
        EXPECT_EQ(box.max(), (Point<3>{{1., 6., 3.}}));
        EXPECT_EQ(box.center(), (Point<3>{{0., 3., 0.5}}));
        EXPECT_EQ(box.diagonal(), (Vector<3>{{2., 6., 5.}}));
    }

    // Corners and edges count as inside, while offsets of 1e-12 past a face are rejected, so
    // contains applies no tolerance.
    TEST(BoundingBox, ContainsAndIntersectsCountTheBoundary)
    {
        const auto box = make_box(Point<2>{{0., 0.}}, Point<2>{{1., 2.}});
        struct Case
        {
            const char* name;
            Point<2> point;
            bool inside;
        };
        for (const auto& c : {Case{"corner", Point<2>{{0., 0.}}, true},
                 Case{"edge", Point<2>{{1., 1.}}, true}, Case{"interior", Point<2>{{.5, .5}}, true},
                 Case{"just outside", Point<2>{{1. + 1e-12, 1.}}, false},
                 Case{"below", Point<2>{{.5, -1e-12}}, false}})
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(box.contains(c.point), c.inside);
        }
        // Boxes sharing only the corner (1, 2) intersect; a gap of 0.001 in x separates them.
        EXPECT_TRUE(box.intersects(make_box(Point<2>{{1., 2.}}, Point<2>{{3., 3.}})));
        EXPECT_FALSE(box.intersects(make_box(Point<2>{{1.001, 0.}}, Point<2>{{3., 3.}})));
        // The first segment lies on y = 4 - x, which is at or above 3 wherever x <= 1, so it
        // misses the box. The second lies on x + y = 3 and passes the corner (1, 2). The triangle
        // has a vertex at that corner.
        EXPECT_FALSE(box.intersects(Segment<2>{Point<2>{{1., 3.}}, Point<2>{{2., 2.}}}));
        EXPECT_TRUE(box.intersects(Segment<2>{Point<2>{{2., 1.}}, Point<2>{{0., 3.}}}));
        EXPECT_TRUE(box.intersects(
            Triangle<2>{Point<2>{{1., 2.}}, Point<2>{{2., 2.}}, Point<2>{{2., 3.}}}));

        // In 1D the box is the interval [-1, 2]; a segment ending exactly at 2 meets it, and one
        // ending at 2.1 does not.
        const auto line = make_box(Point<1>{{-1.}}, Point<1>{{2.}});
        EXPECT_TRUE(line.contains(Point<1>{{2.}}));
        EXPECT_FALSE(line.contains(Point<1>{{2.5}}));
        EXPECT_TRUE(line.intersects(Segment<1>{Point<1>{{5.}}, Point<1>{{2.}}}));
        EXPECT_FALSE(line.intersects(Segment<1>{Point<1>{{5.}}, Point<1>{{2.1}}}));
    }

    TEST(BoundingBox, ElementsThatOnlyMeetTheBoxOfTheBoxAreRejected)
    {
        // Each element's own bounding box overlaps the unit box, but the
        // element passes beside its corner.
        const auto square = make_box(Point<2>{{0., 0.}}, Point<2>{{1., 1.}});
        // The segment's slope is -14/15, so at x = 1 it is at y = 2 - 7/15, above the square's
        // top.
        EXPECT_FALSE(square.intersects(Segment<2>{Point<2>{{0.5, 2.}}, Point<2>{{2., 0.6}}}));
        EXPECT_FALSE(square.intersects(
            Triangle<2>{Point<2>{{0.5, 2.}}, Point<2>{{2., 0.6}}, Point<2>{{3., 3.}}}));

        const auto cube = make_box(Point<3>{{0., 0., 0.}}, Point<3>{{1., 1., 1.}});
        // The segment stays on x + y = 2.3, while every point of the cube has x + y <= 2.
        EXPECT_FALSE(
            cube.intersects(Segment<3>{Point<3>{{0.8, 1.5, 0.5}}, Point<3>{{1.5, 0.8, 0.5}}}));
        // A triangle whose plane x + y + z = 3.1 misses the cube's corner (1, 1, 1).
        EXPECT_FALSE(cube.intersects(Triangle<3>{
            Point<3>{{3.1, 0., 0.}}, Point<3>{{0., 3.1, 0.}}, Point<3>{{0., 0., 3.1}}}));
        // The plane x + y + z = 2.9 cuts the corner off the cube, for example at (1, 1, 0.9),
        // which lies inside this triangle.
        EXPECT_TRUE(cube.intersects(Triangle<3>{
            Point<3>{{2.9, 0., 0.}}, Point<3>{{0., 2.9, 0.}}, Point<3>{{0., 0., 2.9}}}));
        // A large triangle crossing the cube with all vertices far outside.
        EXPECT_TRUE(cube.intersects(Triangle<3>{
            Point<3>{{-10., -10., 0.5}}, Point<3>{{10., -10., 0.5}}, Point<3>{{0., 10., 0.5}}}));
        // Degenerate triangles are tested as the segment or point they are.
        const Point<3> p{{0.8, 1.5, 0.5}};
        const Point<3> q{{1.5, 0.8, 0.5}};
        // Three collinear points on the missing segment must miss the cube like that segment does.
        EXPECT_FALSE(cube.intersects(Triangle<3>{p, q, (p + q) * 0.5}));
        // Two equal vertices and the cube centre reduce to a segment ending inside the cube.
        EXPECT_TRUE(cube.intersects(Triangle<3>{p, p, Point<3>{{0.5, 0.5, 0.5}}}));
        // A triangle of three equal points is a single point outside the cube.
        EXPECT_FALSE(cube.intersects(Triangle<3>{p, p, p}));
    }

    template <typename D>
    class BoundingBoxRandom : public testing::Test
    {
    };
    using Dimensions = testing::Types<Dimension<1>, Dimension<2>, Dimension<3>>;
    // Runs the segment comparison in one, two and three dimensions.
    TYPED_TEST_SUITE(BoundingBoxRandom, Dimensions);

    TYPED_TEST(BoundingBoxRandom, SegmentsAgreeWithClipping)
    {
        constexpr index_t d = TypeParam::value;
        // The seed depends on d, so each dimension draws different data.
        test::RandomPoints random{17 + d, -2., 2.};
        index_t hits{0};
        for (int trial = 0; trial < 4000; trial++)
        {
            const auto box = make_box(random.point<d>(), random.point<d>());
            const Segment<d> segment{random.point<d>(), random.point<d>()};
            const bool expected = clipping_intersects(
                box, {segment.vertices()[0], segment.vertices()[1]});
            hits += expected ? 1 : 0;
            // ASSERT stops at the first disagreement and reports its trial number instead of
            // flooding later failures.
            ASSERT_EQ(box.intersects(segment), expected) << "trial " << trial;
        }
        // Both outcomes must be well represented for the comparison to mean something.
        EXPECT_GT(hits, 400u);
        EXPECT_LT(hits, 3600u);
    }

    template <typename D>
    class BoundingBoxTriangleRandom : public testing::Test
    {
    };
    using TriangleDimensions = testing::Types<Dimension<2>, Dimension<3>>;
    // Triangles are compared only in 2D and 3D.
    TYPED_TEST_SUITE(BoundingBoxTriangleRandom, TriangleDimensions);

    TYPED_TEST(BoundingBoxTriangleRandom, TrianglesAgreeWithClipping)
    {
        constexpr index_t d = TypeParam::value;
        test::RandomPoints random{29 + d, -2., 2.};
        index_t hits{0};
        for (int trial = 0; trial < 4000; trial++)
        {
            const auto box = make_box(random.point<d>(), random.point<d>());
            const Triangle<d> triangle{random.point<d>(), random.point<d>(), random.point<d>()};
            const auto& v = triangle.vertices();
            // The three vertices are clipped as a closed polygon; axis-aligned half-space clipping
            // works the same way for a planar polygon in 3D.
            const bool expected = clipping_intersects(box, {v[0], v[1], v[2]});
            hits += expected ? 1 : 0;
            ASSERT_EQ(box.intersects(triangle), expected) << "trial " << trial;
        }
        EXPECT_GT(hits, 400u);
        EXPECT_LT(hits, 3600u);
    }
} // namespace orvel
