/*
 * Tests the measures of Segment, Triangle and Tetrahedron and the 2D perpendicular helpers with
 * small hand-computed cases. The cases require area and volume to be unsigned, while signed_volume
 * and normal follow vertex order. They also check that degenerate triangles have no normal, and
 * they fix the sign convention of dot_perpendicular.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/geometry/perpendicular.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/triangle.h"

namespace orvel
{
    TEST(Segment, MeasuresAndBarycenter)
    {
        // The direction (3,4) has length 5, the barycenter is the midpoint, and the box corners
        // are the two ends because both coordinates increase.
        const Segment<2> segment{Point<2>{{1., 1.}}, Point<2>{{4., 5.}}};
        EXPECT_EQ(segment.direction(), (Vector<2>{{3., 4.}}));
        EXPECT_DOUBLE_EQ(segment.length(), 5.);
        EXPECT_EQ(segment.barycenter(), (Point<2>{{2.5, 3.}}));
        const auto box = segment.bounding_box();
        EXPECT_EQ(box.min(), (Point<2>{{1., 1.}}));
        EXPECT_EQ(box.max(), (Point<2>{{4., 5.}}));
    }

    TEST(Triangle, AreaAndBarycenter)
    {
        // A right triangle with legs 4 and 3 has area 4 * 3 / 2 = 6.
        const Triangle<2> flat{Point<2>{{0., 0.}}, Point<2>{{4., 0.}}, Point<2>{{0., 3.}}};
        EXPECT_DOUBLE_EQ(flat.area(), 6.);
        // Clockwise order gives the same unsigned area.
        EXPECT_DOUBLE_EQ((Triangle<2>{flat.vertices()[0], flat.vertices()[2],
                              flat.vertices()[1]}
                                 .area()),
            6.);
        // The same triangle moved to z = 1; its barycenter is the mean of the vertices, (4/3, 1,
        // 1).
        const Triangle<3> spatial{
            Point<3>{{0., 0., 1.}}, Point<3>{{4., 0., 1.}}, Point<3>{{0., 3., 1.}}};
        EXPECT_DOUBLE_EQ(spatial.area(), 6.);
        EXPECT_TRUE(spatial.barycenter().inexact_equal(Point<3>{{4. / 3., 1., 1.}}));
    }

    TEST(Triangle, NormalFollowsVertexOrderAndIsEmptyWhenDegenerate)
    {
        const Point<3> a{{1., 1., 1.}};
        const Point<3> b{{3., 1., 1.}};
        const Point<3> c{{1., 5., 1.}};
        // a->b points along +x and a->c along +y, so this order gives the unit normal +z, and
        // swapping b and c gives -z.
        const auto up = Triangle<3>{a, b, c}.normal();
        ASSERT_TRUE(up.has_value());
        EXPECT_TRUE(up->inexact_equal(Vector<3>{{0., 0., 1.}}));
        const auto down = Triangle<3>{a, c, b}.normal();
        ASSERT_TRUE(down.has_value());
        EXPECT_TRUE(down->inexact_equal(Vector<3>{{0., 0., -1.}}));

        // (5,1,1) is collinear with a and b, so there is no normal.
        EXPECT_FALSE((Triangle<3>{a, b, Point<3>{{5., 1., 1.}}}.normal().has_value()));
        EXPECT_FALSE((Triangle<3>{a, a, a}.normal().has_value()));
        // Tiny but not degenerate triangles keep a unit normal.
        const auto tiny =
            Triangle<3>{a, a + Vector<3>{{1e-12, 0., 0.}}, a + Vector<3>{{0., 1e-12, 0.}}}
                .normal();
        ASSERT_TRUE(tiny.has_value());
        EXPECT_NEAR(tiny->length(), 1., 1e-12);
    }

    TEST(Tetrahedron, SignedVolumeFollowsOrientation)
    {
        const Point<3> o{{1., 2., 3.}};
        const Tetrahedron positive{o, o + Vector<3>{{2., 0., 0.}}, o + Vector<3>{{0., 3., 0.}},
            o + Vector<3>{{0., 0., 4.}}};
        // Edges of 2, 3 and 4 along the axes give 2 * 3 * 4 / 6 = 4; swapping v1 and v2 makes it
        // -4, while volume stays 4. The barycenter is o + (2,3,4)/4 = (1.5, 2.75, 4).
        EXPECT_DOUBLE_EQ(positive.signed_volume(), 4.);
        EXPECT_DOUBLE_EQ(positive.volume(), 4.);
        const auto& v = positive.vertices();
        const Tetrahedron negative{v[0], v[2], v[1], v[3]};
        EXPECT_DOUBLE_EQ(negative.signed_volume(), -4.);
        EXPECT_DOUBLE_EQ(negative.volume(), 4.);
        EXPECT_TRUE(positive.barycenter().inexact_equal(Point<3>{{1.5, 2.75, 4.}}));
        const auto box = positive.bounding_box();
        EXPECT_EQ(box.min(), o);
        EXPECT_EQ(box.max(), (Point<3>{{3., 5., 7.}}));
    }

    TEST(Perpendicular, RotatesByPlusNinetyDegrees)
    {
        // perpendicular maps (x, y) to (-y, x), so (2,3) becomes (-3,2).
        EXPECT_EQ(perpendicular(Vector<2>{{1., 0.}}), (Vector<2>{{0., 1.}}));
        EXPECT_EQ(perpendicular(Vector<2>{{2., 3.}}), (Vector<2>{{-3., 2.}}));
        const Vector<2> v0{{2., 3.}};
        const Vector<2> v1{{-1., 5.}};
        // perpendicular(v1) is (-5,-1), so both sides equal 2 * -5 + 3 * -1 = -13.
        EXPECT_DOUBLE_EQ(dot_perpendicular(v0, v1), v0.dot(perpendicular(v1)));
        // Minus the 2D cross product: v1 counter-clockwise from v0 gives a
        // negative value.
        EXPECT_DOUBLE_EQ(dot_perpendicular(Vector<2>{{1., 0.}}, Vector<2>{{0., 1.}}), -1.);
        // Any vector against itself gives zero.
        EXPECT_DOUBLE_EQ(dot_perpendicular(v0, v0), 0.);
    }
} // namespace orvel
