/*
 * Checks match_frames and the FrameMatching it returns against hand-built pairs of frames. For
 * each case, match_cases gives the B axis that each axis i of A should match and the sign of their
 * dot product. The cases show that lengths are divided out and that the largest absolute dot
 * product wins, with ties kept by the lower B axis. They also show that an axis with no nonzero
 * dot product keeps its own index. Cases flagged signed_permutation are reused to check that apply
 * carries A's frame onto B and carries B-side values back onto A's axes. Further tests cover apply
 * on non-permutations, moves, and the exception thrown for directions too short to normalize.
 */
#include "frame_field/frame_matching.h"

#include <limits>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        // Unit coordinate axes shared by the cases; Frame<3>{} holds exactly these directions, as
        // the Frame tests check.
        const Vector3D X{{1., 0., 0.}};
        const Vector3D Y{{0., 1., 0.}};
        const Vector3D Z{{0., 0., 1.}};

        // An orthonormal frame in general position, so that no match is decided
        // by a coincidence of the coordinate axes.
        Frame<3> rotated_frame()
        {
            // The columns of a rotation matrix are orthonormal, so the three directions built
            // below form an orthonormal frame that lies along none of X, Y or Z.
            const Eigen::Matrix3d rotation =
                Eigen::AngleAxisd{0.7, Eigen::Vector3d{0.3, -0.5, 0.8}.normalized()}
                    .toRotationMatrix();
            std::array<Vector3D, 3> directions;
            for (int axis = 0; axis < 3; axis++)
            {
                directions[axis] = Vector3D{
                    {rotation(0, axis), rotation(1, axis), rotation(2, axis)}};
            }
            return Frame<3>{directions};
        }

        // One expectation for match_frames(a, b): axes[i] is the index of the B direction matched
        // to A's direction i, and signs[i] is the sign of their dot product.
        struct MatchCase
        {
            std::string name;
            Frame<3> a;
            Frame<3> b;
            std::array<local_index_t, 3> axes;
            std::array<signed_index_t, 3> signs;
            // B's directions are exactly A's, permuted and some reversed.
            bool signed_permutation;
        };

        std::vector<MatchCase> match_cases()
        {
            const auto a = rotated_frame();
            const auto& a0 = a.direction(0);
            const auto& a1 = a.direction(1);
            const auto& a2 = a.direction(2);
            // Has length exactly 1 (1 + 4 + 4 = 9, square root 3, divided by 3), so normalizing
            // leaves it as it is.
            const Vector3D diagonal = Vector3D{{1., 2., -2.}} / 3.;
            // Normalizing (inf, 0, 0) divides by an infinite length, which passes the length
            // check, but inf / inf gives NaN. In the NaN case, A's X gets NaN against B's first
            // direction, which loses every comparison, then 1 against B's X, so it matches axis 1.
            // A's Y has no nonzero dot product and keeps index 1.
            const double inf = std::numeric_limits<double>::infinity();
            // In "ties go to the lower axis", A's direction 1 is (-1, 1, 0) against the identity:
            // after normalizing, its dot products with X and Y are -0.707 and 0.707, equal in
            // absolute value, so B axis 0 is kept with sign -1. In "unmatched axes keep their own
            // index", A's X and Y have zero dot product with every Z and keep indices 0 and 1. A's
            // Z matches all three directions and takes the lowest index, 0.
            return {
                {"self", a, a, {0, 1, 2}, {1, 1, 1}, true},
                {"direction 1 reversed", a, Frame<3>{{a0, -a1, a2}}, {0, 1, 2}, {1, -1, 1},
                    true},
                {"cyclic permutation", a, Frame<3>{{a1, a2, a0}}, {2, 0, 1}, {1, 1, 1}, true},
                {"signed cyclic permutation", a, Frame<3>{{-a1, a2, a0}}, {2, 0, 1},
                    {1, -1, 1}, true},
                {"B scaled by -1", a, a * -1., {0, 1, 2}, {-1, -1, -1}, true},
                {"positive scalings play no part", a * 3.,
                    Frame<3>{{a1 * 0.5, a2 * 7., a0 * 1e-3}}, {2, 0, 1}, {1, 1, 1}, false},
                {"ties go to the lower axis", Frame<3>{{Vector3D{{1., 1., 0.}},
                                                  Vector3D{{-1., 1., 0.}}, Z}},
                    Frame<3>{}, {0, 0, 2}, {1, -1, 1}, false},
                {"three copies of one vector", Frame<3>{{diagonal, diagonal, diagonal}},
                    Frame<3>{{diagonal, diagonal, diagonal}}, {0, 0, 0}, {1, 1, 1}, false},
                {"unmatched axes keep their own index", Frame<3>{}, Frame<3>{{Z, Z, Z}},
                    {0, 1, 0}, {1, 1, 1}, false},
                {"NaN dot products never win", Frame<3>{},
                    Frame<3>{{Vector3D{{inf, 0., 0.}}, X, Z}}, {1, 1, 2}, {1, 1, 1}, false},
            };
        }

        // Compares exactly, with no tolerance; the cases only reorder and negate directions, which
        // loses no bits.
        void expect_same_frame(const Frame<3>& actual, const Frame<3>& expected)
        {
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                SCOPED_TRACE(static_cast<int>(axis));
                EXPECT_EQ(actual.direction(axis), expected.direction(axis))
                    << actual.direction(axis).string() << " vs "
                    << expected.direction(axis).string();
            }
        }

        TEST(FrameMatching, MatchesMostParallelAxisWithItsSign)
        {
            for (const auto& test : match_cases())
            {
                SCOPED_TRACE(test.name);
                const auto matching = match_frames(test.a, test.b);
                for (local_index_t i = 0; i < 3; i++)
                {
                    SCOPED_TRACE(static_cast<int>(i));
                    EXPECT_EQ(matching.axis(i), test.axes[i]);
                    EXPECT_EQ(matching.sign(i), test.signs[i]);
                }
            }
        }

        TEST(FrameMatching, CarriesFramesAndValuesBetweenSignedPermutations)
        {
            const Vector3D probe{{0.25, -1.5, 2.}};
            for (const auto& test : match_cases())
            {
                // Only exact signed permutations can be carried in both directions; in the other
                // cases several A axes may name one B axis.
                if (!test.signed_permutation)
                {
                    continue;
                }
                SCOPED_TRACE(test.name);
                const auto matching = match_frames(test.a, test.b);
                // apply on a frame puts sign(i) times A's direction i at position axis(i). For
                // these cases that rebuilds B exactly.
                expect_same_frame(matching.apply(test.a), test.b);

                std::array<double, 3> along_b;
                for (local_index_t j = 0; j < 3; j++)
                {
                    along_b[j] = probe.dot(test.b.direction(j));
                }
                // apply on values reads the B-side value at axis(i) and multiplies it by sign(i).
                // So along_a[i] is probe · (sign(i) b[axis(i)]) = probe · a[i], and because
                // negation is exact, the results are equal bit for bit.
                const auto along_a = matching.apply(along_b);
                for (local_index_t i = 0; i < 3; i++)
                {
                    EXPECT_EQ(along_a[i], probe.dot(test.a.direction(i)));
                }
            }
        }

        TEST(FrameMatching, ApplyToValuesPicksAndSigns)
        {
            const auto a = rotated_frame();
            const auto matching = match_frames(
                a, Frame<3>{{-a.direction(1), a.direction(2), a.direction(0)}});
            // B is {-a1, a2, a0}, so the axes are {2, 0, 1} and the signs are {1, -1, 1}. The
            // values {1, 2, 3} therefore become {v[2], -v[0], v[1]} = {3, -1, 2}.
            const std::array<double, 3> expected{3., -1., 2.};
            EXPECT_EQ(matching.apply(std::array<double, 3>{1., 2., 3.}), expected);
        }

        TEST(FrameMatching, ApplyLetsTheLastAxisWinAndKeepsUnnamedAxes)
        {
            // A unit vector, since 4 + 9 + 36 = 49; the three identical directions all match B
            // axis 0 with sign 1.
            const Vector3D v = Vector3D{{2., 3., 6.}} / 7.;
            const Frame<3> copies{{v, v, v}};
            const auto matching = match_frames(copies, copies);
            const Frame<3> frame{{Vector3D{{1., 2., 3.}}, Vector3D{{4., 5., 6.}},
                Vector3D{{7., 8., 9.}}}};
            // All three A axes write position 0 in turn, so the last one, frame's direction 2,
            // stays there. Positions 1 and 2 are never written and keep the identity's Y and Z.
            expect_same_frame(matching.apply(frame), Frame<3>{{frame.direction(2), Y, Z}});
        }

        TEST(FrameMatching, MoveKeepsTheEntries)
        {
            const auto a = rotated_frame();
            // B is {a1, a2, -a0}. A's axis 0 matches B axis 2 with sign -1, and A's axes 1 and 2
            // match B axes 0 and 1 with sign 1.
            auto matching = match_frames(a, Frame<3>{{a.direction(1), a.direction(2),
                                                a.direction(0) * -1.}});
            FrameMatching moved{std::move(matching)};
            EXPECT_EQ(moved.axis(0), 2);
            EXPECT_EQ(moved.sign(0), -1);
            // Starts as the identity matching of a with itself, so the checks below show that move
            // assignment replaced every entry.
            auto assigned = match_frames(a, a);
            assigned = std::move(moved);
            EXPECT_EQ(assigned.axis(1), 0);
            EXPECT_EQ(assigned.axis(2), 1);
            EXPECT_EQ(assigned.sign(0), -1);
            EXPECT_EQ(assigned.sign(2), 1);
        }

        TEST(FrameMatching, DegenerateDirectionsThrow)
        {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            // Its length lies below the 1e-30 that the second case's name gives as the limit.
            const Vector3D tiny{{1e-31, 0., 0.}};
            struct FailureCase
            {
                std::string name;
                Frame<3> a;
                Frame<3> b;
            };
            // In the third case, B's last direction is zero even though A's X already matches B's
            // X exactly, so every B direction is normalized whether it is needed or not. NaN
            // lengths fail the same check as zero lengths.
            const std::vector<FailureCase> cases{
                {"zero direction in A", Frame<3>{{X, Y, Vector3D{}}}, Frame<3>{}},
                {"length not above 1e-30 in A", Frame<3>{{tiny, Y, Z}}, Frame<3>{}},
                {"zero direction in B after A's axis 0 is matched", Frame<3>{},
                    Frame<3>{{X, Y, Vector3D{}}}},
                {"NaN direction in A", Frame<3>{{X, Vector3D{{nan, 0., 1.}}, Z}},
                    Frame<3>{}},
                {"NaN direction in B", Frame<3>{}, Frame<3>{{X, Y, Vector3D{{0., nan, 1.}}}}},
                {"zero frame", Frame<3>{} * 0., Frame<3>{}},
            };
            for (const auto& test : cases)
            {
                SCOPED_TRACE(test.name);
                try
                {
                    match_frames(test.a, test.b);
                    ADD_FAILURE() << "no exception";
                }
                catch (const QuenmarException& exception)
                {
                    // Every failing case reaches the same message, raised by the division that
                    // normalizes a direction.
                    EXPECT_STREQ(exception.what(),
                        "[Point::operator/] Cannot divide Point by something close to "
                        "zero");
                }
            }
        }
    } // namespace
} // namespace orvel
