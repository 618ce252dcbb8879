/*
 * Checks Point and Vector arithmetic. Division by a divider that is zero, NaN or of magnitude at
 * most 1e-30 must throw a QuenmarException with one fixed message. Normalizing a default-built
 * vector must throw that same message. Sums, differences, negation, cross product, tolerant
 * comparison and the string form must give exact expected values.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/geometry/point.h"

namespace orvel
{
    namespace
    {
        constexpr char DIVISION_MESSAGE[] =
            "[Point::operator/] Cannot divide Point by something close to zero";

        // Divides a fixed 3D point by divider and passes only if a QuenmarException with exactly
        // DIVISION_MESSAGE comes out. A normal return reaches FAIL.
        void expect_division_throws(double divider)
        {
            // Each failure is labelled with its divider, because one test calls this helper for
            // many dividers.
            SCOPED_TRACE(divider);
            try
            {
                (void) (Point<3>{{1., 2., 3.}} / divider);
                FAIL() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                EXPECT_STREQ(error.what(), DIVISION_MESSAGE);
            }
        }
    } // namespace

    TEST(Point, DivisionRefusesDividersNotAbove1em30)
    {
        // Both zero signs, exactly ±1e-30 (the bound itself is refused), 1e-31 and NaN must all
        // throw.
        for (const double divider : {0., 1e-30, -1e-30, 1e-31, -0.,
                 std::numeric_limits<double>::quiet_NaN()})
        {
            expect_division_throws(divider);
        }
        // Just above the bound, a negative value and an ordinary one all divide; for 4 the third
        // coordinate is 3 / 4 = 0.75.
        for (const double divider : {1.0000001e-30, -2e-30, 4.})
        {
            const auto result = Point<3>{{1., 2., 3.}} / divider;
            EXPECT_DOUBLE_EQ(result.value(2), 3. / divider);
        }
    }

    TEST(Point, NormalizingAZeroVectorThrowsTheDivisionMessage)
    {
        try
        {
            (void) Vector<2>{}.normalize();
            FAIL() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(), DIVISION_MESSAGE);
        }
        // (3, 4) has length 5, so the unit vector is (3/5, 4/5) = (0.6, 0.8).
        const auto unit = Vector<2>{{3., 4.}}.normalize();
        EXPECT_DOUBLE_EQ(unit.value(0), 0.6);
        EXPECT_DOUBLE_EQ(unit.value(1), 0.8);
    }

    TEST(Point, ArithmeticAndVectorOperations)
    {
        const Point<3> a{{1., 2., 3.}};
        const Point<3> b{{4., 6., 3.}};
        // The vector from a to b is b - a = (4-1, 6-2, 3-3) = (3, 4, 0), of length 5.
        const Vector<3> ab{a, b};
        EXPECT_EQ(ab, (Vector<3>{{3., 4., 0.}}));
        EXPECT_DOUBLE_EQ(ab.length(), 5.);
        EXPECT_EQ(a + ab, b);
        EXPECT_EQ(b - ab, a);
        EXPECT_EQ(-ab, (Vector<3>{{-3., -4., 0.}}));
        EXPECT_EQ((Vector<3>{{1., 0., 0.}}.cross(Vector<3>{{0., 1., 0.}})),
            (Vector<3>{{0., 0., 1.}}));
        // A 1e-7 gap is accepted and 1e-5 refused, so the tolerance lies between them.
        EXPECT_TRUE(a.inexact_equal(Point<3>{{1., 2., 3. + 1e-7}}));
        EXPECT_FALSE(a.inexact_equal(Point<3>{{1., 2., 3. + 1e-5}}));
        // Coordinates are separated by single spaces, and whole numbers print without a decimal
        // part.
        EXPECT_EQ(a.string(), "1 2 3");
    }
} // namespace orvel
