/*
 * Tests internal helpers of the frame-field assembly against simpler references. CompressedColumns
 * is filled in two passes: per-column counts, then start(), then the adds. It must produce the
 * same compressed matrix that Eigen's setFromTriplets builds. SortedTupleIndex must find each
 * stored vertex tuple and nothing else. is_matching_singular, taken over three matchings around a
 * loop, is compared with carrying a frame through FrameMatching::apply, and match_unit_directions
 * on precomputed unit directions is compared with match_frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/SparseCore>

#include "frame_field/detail/axis_matching.h"
#include "frame_field/detail/compressed_columns.h"
#include "frame_field/detail/parameterization_context.h"
#include "frame_field/frame_matching.h"

namespace orvel
{
    namespace
    {
        using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        using Triplet = Eigen::Triplet<double, int>;

        // Entries row after row as the assemblies emit them: every column gets
        // increasing rows, some values are exact zeros, some columns stay empty.
        std::vector<Triplet> row_ordered_entries(int nb_rows, int nb_cols)
        {
            // A fixed seed keeps the entries, and so any failure, the same on every run.
            std::mt19937 random{7};
            std::uniform_int_distribution<int> column{0, nb_cols - 1};
            std::uniform_int_distribution<int> count{0, 4};
            std::uniform_real_distribution<double> value{-2., 2.};
            std::vector<Triplet> entries;
            for (int row = 0; row < nb_rows; row++)
            {
                std::vector<int> used;
                // Draws up to 4 columns per row. A repeated column is skipped, not redrawn, so no
                // row has a duplicate entry that setFromTriplets would sum.
                for (int k = count(random); k > 0; k--)
                {
                    const auto col = column(random);
                    if (std::find(used.begin(), used.end(), col) != used.end())
                    {
                        continue;
                    }
                    used.push_back(col);
                    // The last draw of a row (k == 1) stores an exact zero, which both builds must
                    // keep as a stored entry.
                    entries.emplace_back(row, col, k == 1 ? 0. : value(random));
                }
            }
            return entries;
        }

        TEST(CompressedColumns, gives_what_set_from_triplets_gives)
        {
            // The 0-row case has no entries at all, and the 1 by 1 case has at most one entry per
            // row, so empty and single columns are covered.
            for (const auto& [nb_rows, nb_cols] :
                 {std::pair<int, int>{0, 5}, {1, 1}, {40, 7}, {500, 120}})
            {
                // Counted by count(), or by the same adds run before start().
                for (const bool count_by_adding : {false, true})
                {
                    const auto entries = row_ordered_entries(nb_rows, nb_cols);
                    Matrix expected(nb_rows, nb_cols);
                    expected.setFromTriplets(entries.begin(), entries.end());

                    Matrix filled(nb_rows, nb_cols);
                    detail::CompressedColumns<double, int> columns{filled};
                    for (const auto& entry : entries)
                    {
                        if (count_by_adding)
                        {
                            columns.add(entry.row(), entry.col(), entry.value());
                        }
                        else
                        {
                            columns.count(entry.col());
                        }
                    }
                    // start() comes between the counting pass and the filling pass. The adds
                    // arrive in row order, so each column's rows come out increasing, as
                    // setFromTriplets orders them.
                    columns.start();
                    for (const auto& entry : entries)
                    {
                        columns.add(entry.row(), entry.col(), entry.value());
                    }

                    // Comparing the raw outer, inner and value arrays checks the layout, not only
                    // the coefficients: column starts, row order within each column and stored
                    // zeros must all agree.
                    ASSERT_TRUE(filled.isCompressed());
                    ASSERT_EQ(filled.nonZeros(), expected.nonZeros());
                    for (int col = 0; col <= nb_cols; col++)
                    {
                        EXPECT_EQ(filled.outerIndexPtr()[col], expected.outerIndexPtr()[col]);
                    }
                    for (Eigen::Index k = 0; k < expected.nonZeros(); k++)
                    {
                        EXPECT_EQ(filled.innerIndexPtr()[k], expected.innerIndexPtr()[k]);
                        EXPECT_EQ(filled.valuePtr()[k], expected.valuePtr()[k]);
                    }
                }
            }
        }

        TEST(CompressedColumns, refills_a_used_matrix)
        {
            Matrix matrix(3, 2);
            matrix.insert(2, 1) = 5.;
            detail::CompressedColumns<double, int> columns{matrix};
            // count(0, 2) announces two entries for column 0 in one call. The old entry at (2, 1)
            // is not counted and is gone after the refill.
            columns.count(0, 2);
            columns.start();
            columns.add(0, 0, 1.);
            columns.add(1, 0, 2.);
            ASSERT_EQ(matrix.nonZeros(), 2);
            EXPECT_EQ(matrix.coeff(0, 0), 1.);
            EXPECT_EQ(matrix.coeff(1, 0), 2.);
            EXPECT_EQ(matrix.coeff(2, 1), 0.);
        }

        TEST(SortedTupleIndex, finds_every_element_and_nothing_else)
        {
            // Triangles on 6 vertices, among them two sharing vertex 0.
            const std::vector<std::array<index_t, 3>> triangles{
                {{0, 1, 2}}, {{0, 1, 3}}, {{2, 4, 5}}, {{1, 3, 5}}, {{0, 2, 5}}};
            detail::SortedTupleIndex<3> index;
            // Built over 6 vertices and 5 triangles; the callback gives each triangle as its
            // vertex triple.
            index.build(6, static_cast<index_t>(triangles.size()),
                        [&triangles](index_t t) { return triangles[t]; });
            for (index_t t = 0; t < triangles.size(); t++)
            {
                EXPECT_EQ(index.find(triangles[t]), absl::optional<index_t>{t});
            }
            // (0, 1, 4) and (3, 4, 5) use existing vertices but form no stored triangle. NO_ID and
            // the vertices 6 and 7, outside the 6 the index was built over, must also give no
            // match.
            EXPECT_FALSE(index.find({{0, 1, 4}}));
            EXPECT_FALSE(index.find({{3, 4, 5}}));
            EXPECT_FALSE(index.find({{4, 5, NO_ID}}));
            EXPECT_FALSE(index.find({{5, 6, 7}}));
            EXPECT_FALSE(index.find({{NO_ID, NO_ID, NO_ID}}));
        }

        /// The frame form of FrameMatching::apply carried around a loop, as a
        /// reference for the bit-packed composition.
        bool carried_frame_is_off(const std::array<const FrameMatching*, 3>& matchings)
        {
            // Starts at the identity. Applying the three matchings in loop order carries it from
            // f0's axes through f1 and f2 back to f0's.
            Frame<3> carried;
            for (const auto* matching : matchings)
            {
                carried = matching->apply(carried);
            }
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                // The loop is off when some axis i no longer has a component within 1e-6 of 1
                // along coordinate i, for example when it comes back negated or at another
                // position.
                if (std::fabs(carried.direction(axis).value(axis) - 1.) > 1e-6)
                {
                    return true;
                }
            }
            return false;
        }

        TEST(MatchingSingularity, packed_composition_matches_carried_frames)
        {
            // Frames of signed unit axes, some naming one axis twice so that
            // their matchings are not permutations.
            std::mt19937 random{11};
            std::uniform_int_distribution<int> axis{0, 2};
            std::uniform_int_distribution<int> sign{0, 1};
            // Each direction is Vector3D{}, a zero vector, with one random coordinate set to 1 or
            // -1, so two directions of one frame may share an axis.
            const auto random_frame = [&]()
            {
                std::array<Vector3D, 3> directions;
                for (auto& direction : directions)
                {
                    direction.set_value(static_cast<local_index_t>(axis(random)),
                                        sign(random) ? 1. : -1.);
                }
                return Frame<3>{directions};
            };
            int nb_singular{0};
            for (int trial = 0; trial < 2000; trial++)
            {
                const auto f0 = random_frame();
                const auto f1 = random_frame();
                const auto f2 = random_frame();
                // The matchings go from f0 to f1, from f1 to f2 and from f2 back to f0, closing
                // the loop.
                const auto m01 = match_frames(f0, f1);
                const auto m12 = match_frames(f1, f2);
                const auto m20 = match_frames(f2, f0);
                const std::array<const FrameMatching*, 3> matchings{{&m01, &m12, &m20}};
                const bool expected = carried_frame_is_off(matchings);
                nb_singular += expected;
                // The same loop is checked twice: once on the FrameMatching pointers and once on
                // AxisMatching copies built from them.
                EXPECT_EQ(detail::is_matching_singular(matchings), expected);
                const detail::AxisMatching a01{m01};
                const detail::AxisMatching a12{m12};
                const detail::AxisMatching a20{m20};
                EXPECT_EQ(detail::is_matching_singular({{&a01, &a12, &a20}}), expected);
            }
            // Both outcomes are exercised.
            EXPECT_GT(nb_singular, 0);
            EXPECT_LT(nb_singular, 2000);
        }

        TEST(AxisMatching, unit_directions_match_as_match_frames)
        {
            std::mt19937 random{3};
            // Gaussian coordinates give directions of random length and orientation, so
            // normalization matters and exact ties are unlikely.
            std::normal_distribution<double> coordinate;
            const auto random_frame = [&]()
            {
                std::array<Vector3D, 3> directions;
                for (auto& direction : directions)
                {
                    direction =
                        Vector3D{{coordinate(random), coordinate(random), coordinate(random)}};
                }
                return Frame<3>{directions};
            };
            for (int trial = 0; trial < 500; trial++)
            {
                const auto a = random_frame();
                const auto b = random_frame();
                const auto expected = match_frames(a, b);
                // unit_directions normalizes each direction ahead of time. match_unit_directions
                // must then pick the same axes and signs that match_frames picks from the raw
                // frames.
                const auto matched = detail::match_unit_directions(detail::unit_directions(a),
                                                                   detail::unit_directions(b));
                for (local_index_t i = 0; i < 3; i++)
                {
                    EXPECT_EQ(matched.axis[i], expected.axis(i));
                    EXPECT_EQ(matched.sign[i], expected.sign(i));
                }
            }
            const Frame<3> degenerate{
                {Vector3D{{0., 0., 0.}}, Vector3D{{0., 1., 0.}}, Vector3D{{0., 0., 1.}}}};
            // A zero direction throws in unit_directions itself, before any matching.
            EXPECT_THROW(detail::unit_directions(degenerate), QuenmarException);
        }
    }  // namespace
}  // namespace orvel
