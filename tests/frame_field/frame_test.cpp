/*
 * Checks the storage and arithmetic of Frame<3>: the default frame, construction from three
 * directions, replacing one direction, range checks on axis indices, and the axis-wise sum and
 * scalar product. expect_directions compares each axis exactly and traces the axis index on
 * failure.
 */
#include "frame_field/frame.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace orvel
{
    namespace
    {
        const Vector3D X{{1., 0., 0.}};
        const Vector3D Y{{0., 1., 0.}};
        const Vector3D Z{{0., 0., 1.}};

        void expect_directions(const Frame<3>& frame, const std::array<Vector3D, 3>& expected)
        {
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                SCOPED_TRACE(static_cast<int>(axis));
                EXPECT_EQ(frame.direction(axis), expected[axis])
                    << frame.direction(axis).string();
            }
        }

        TEST(Frame, DefaultIsIdentity)
        {
            expect_directions(Frame<3>{}, {X, Y, Z});
        }

        TEST(Frame, ConstructedDirectionsKeepTheirOrder)
        {
            // The zero middle direction is kept as given, so construction neither normalizes nor
            // rejects degenerate directions.
            const std::array<Vector3D, 3> directions{
                Vector3D{{1., 2., 3.}}, Vector3D{{0., 0., 0.}}, Vector3D{{-4., 5., 0.5}}};
            expect_directions(Frame<3>{directions}, directions);
        }

        TEST(Frame, SetDirectionReplacesOneAxis)
        {
            Frame<3> frame;
            const Vector3D direction{{2., -1., 7.}};
            frame.set_direction(1, direction);
            expect_directions(frame, {X, direction, Z});
        }

        TEST(Frame, AxisAboveTwoIsOutOfRangeAndLeavesFrameUnchanged)
        {
            Frame<3> frame;
            // Indices 3 and 255 both throw std::out_of_range, and nothing is written, so the frame
            // still holds X, Y and Z afterwards.
            EXPECT_THROW(frame.direction(3), std::out_of_range);
            EXPECT_THROW(frame.set_direction(3, Vector3D{{5., 5., 5.}}), std::out_of_range);
            EXPECT_THROW(frame.set_direction(255, Vector3D{{5., 5., 5.}}), std::out_of_range);
            expect_directions(frame, {X, Y, Z});
        }

        TEST(Frame, SumAndProductAreAxisWiseAndLeaveOperandsUnchanged)
        {
            const Frame<3> a{{Vector3D{{1., 2., 3.}}, Vector3D{{4., 5., 6.}},
                Vector3D{{7., 8., 9.}}}};
            const Frame<3> b;

            // With b the identity, a + b adds 1 only to coordinate i of axis i, e.g. (4, 5, 6) + Y
            // = (4, 6, 6).
            expect_directions(a + b, {Vector3D{{2., 2., 3.}}, Vector3D{{4., 6., 6.}},
                                         Vector3D{{7., 8., 10.}}});
            expect_directions(a * -2., {Vector3D{{-2., -4., -6.}},
                                           Vector3D{{-8., -10., -12.}},
                                           Vector3D{{-14., -16., -18.}}});
            // Scaling by zero gives all-zero directions rather than an error.
            expect_directions(b * 0., {Vector3D{}, Vector3D{}, Vector3D{}});

            // Both operands are checked last, so a sum or product that changed them in place would
            // fail here.
            expect_directions(
                a, {Vector3D{{1., 2., 3.}}, Vector3D{{4., 5., 6.}}, Vector3D{{7., 8., 9.}}});
            expect_directions(b, {X, Y, Z});
        }
    } // namespace
} // namespace orvel
