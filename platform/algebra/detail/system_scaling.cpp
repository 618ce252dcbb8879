/*
 * Chooses power-of-2 shifts for a least-squares system's matrix and solution that keep its normal
 * equations within a double's normal range, or explains why none can. A parallel scan of A, b and
 * x settles the common case, with no scaling at all. Otherwise a sequential pass finds each row's
 * largest entry. The matrix shift then follows from the spread of these row maxima, and the
 * solution shift from the largest ratio of a right-hand side to its row's largest entry, raised by
 * the initial guess.
 */
#include "platform/algebra/detail/system_scaling.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <absl/strings/str_cat.h>

#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/detail/parallel_blocks.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
            using Index = Eigen::Index;

            // Scaled, the largest entry of a row lies within [2^-480, 2^300]
            // and the solution within [2^-300, 2^300]: AᵀA, Aᵀb and AᵀA x
            // then stay within [2^-960, 2^910] for rows of up to 2^10
            // entries, normal numbers with all their digits.
            constexpr int largest_matrix_exponent = 300;
            // Their gap, 780, is the widest spread of row maxima that one matrix shift can fit.
            constexpr int smallest_matrix_exponent = -480;
            constexpr int solution_exponent = 300;

            constexpr Index block_size = 1 << 16;

            // Starts empty, with largest 0 and smallest infinite, so the first nonzero magnitude
            // replaces both; input with no nonzero value keeps smallest infinite.
            struct Range
            {
                double largest{0.};
                double smallest{std::numeric_limits<double>::infinity()};
            };

            // The largest and the smallest nonzero magnitude of values.
            Range range(const double* values, Index size)
            {
                // block_results gives one Range per block of 2^16 values, scanned in parallel, and
                // the blocks are combined below.
                std::vector<Range> blocks;
                block_results(size, block_size, blocks,
                              [values](Index begin, Index end)
                              {
                                  Range block;
                                  for (auto k = begin; k < end; ++k)
                                  {
                                      const auto magnitude = std::fabs(values[k]);
                                      block.largest = std::max(block.largest, magnitude);
                                      // Zeros are left out of the smallest, so explicit zero
                                      // entries never force a scaling.
                                      if (magnitude > 0.)
                                      {
                                          block.smallest = std::min(block.smallest, magnitude);
                                      }
                                  }
                                  return block;
                              });
                Range total;
                for (const auto& block : blocks)
                {
                    total.largest = std::max(total.largest, block.largest);
                    total.smallest = std::min(total.smallest, block.smallest);
                }
                return total;
            }

            // Zero always passes, as no shift moves it; both bounds are inclusive.
            bool within(double magnitude, int low, int high)
            {
                return magnitude == 0. ||
                       (magnitude >= std::ldexp(1., low) && magnitude <= std::ldexp(1., high));
            }
        }  // namespace

        std::string described(const std::function<std::string(Index)>& describe,
                              const char* kind, Index index)
        {
            return describe ? describe(index) : absl::StrCat(kind, " ", index);
        }

        SystemScaling system_scaling(const Matrix& matrix, const Eigen::VectorXd& right_hand_side,
                                     const Eigen::VectorXd& x, const LeastSquaresSettings& settings)
        {
            const auto entries = range(matrix.valuePtr(), matrix.nonZeros());
            const auto rhs = range(right_hand_side.data(), right_hand_side.size());
            const auto guess = range(x.data(), x.size());
            // b passes when it is all zero, and x is bounded from above only. A matrix with no
            // nonzero entry fails here, its smallest being infinite, and returns below with no row
            // found.
            if (within(entries.largest, smallest_matrix_exponent, largest_matrix_exponent) &&
                within(entries.smallest, smallest_matrix_exponent, largest_matrix_exponent) &&
                within(rhs.largest, -solution_exponent, solution_exponent) &&
                guess.largest <= std::ldexp(1., solution_exponent))
            {
                return {};
            }
            // Rare data: worth a pass over the rows.
            std::vector<double> row_largest(static_cast<std::size_t>(matrix.rows()), 0.);
            // In column-major storage the inner index of entry k is its row.
            for (Index k = 0; k < matrix.nonZeros(); ++k)
            {
                auto& largest = row_largest[static_cast<std::size_t>(matrix.innerIndexPtr()[k])];
                largest = std::max(largest, std::fabs(matrix.valuePtr()[k]));
            }
            SystemScaling scaling;
            Index largest_row = -1;
            Index smallest_row = -1;
            auto solution = std::numeric_limits<int>::min();
            for (Index row = 0; row < matrix.rows(); ++row)
            {
                const auto largest = row_largest[static_cast<std::size_t>(row)];
                // Empty rows take no part, whatever their right-hand side.
                if (largest == 0.)
                {
                    continue;
                }
                // Strict comparisons keep the first row on ties.
                if (largest_row < 0 || largest > row_largest[static_cast<std::size_t>(largest_row)])
                {
                    largest_row = row;
                }
                if (smallest_row < 0 ||
                    largest < row_largest[static_cast<std::size_t>(smallest_row)])
                {
                    smallest_row = row;
                }
                if (right_hand_side[row] != 0.)
                {
                    // ilogb gives binary exponents, so this estimates the exponent of the row's
                    // solution: b = 8 over a largest entry of 0.5 gives 3 - (-1) = 4.
                    const auto exponent = std::ilogb(right_hand_side[row]) - std::ilogb(largest);
                    if (exponent > solution)
                    {
                        solution = exponent;
                        scaling.largest_solution_row = row;
                    }
                }
            }
            if (largest_row < 0)
            {
                return {};
            }
            const auto high = std::ilogb(row_largest[static_cast<std::size_t>(largest_row)]);
            const auto low = std::ilogb(row_largest[static_cast<std::size_t>(smallest_row)]);
            // Row maxima at 2^400 and 2^-400 are 800 apart, which is over 780, so this fails with
            // both shifts left 0.
            if (high - low > largest_matrix_exponent - smallest_matrix_exponent)
            {
                scaling.failure = absl::StrCat(
                    described(settings.describe_row, "row", largest_row), " has an entry of ",
                    row_largest[static_cast<std::size_t>(largest_row)], " and ",
                    described(settings.describe_row, "row", smallest_row), " none above ",
                    row_largest[static_cast<std::size_t>(smallest_row)],
                    ": rows 2^", high - low, " apart cannot be solved together, for their "
                    "squares would not both fit a double (at most 2^",
                    largest_matrix_exponent - smallest_matrix_exponent, " apart)");
                return scaling;
            }
            // A spread within 780 lets one shift fit both ends: high 350 gives 50, bringing low to
            // at least -480; low -500 gives -20, scaling A up by 2^20 and keeping high at most
            // 300.
            if (high > largest_matrix_exponent)
            {
                scaling.matrix = high - largest_matrix_exponent;
            }
            else if (low < smallest_matrix_exponent)
            {
                scaling.matrix = low - smallest_matrix_exponent;
            }
            // The guess can only raise the estimate.
            if (guess.largest > 0.)
            {
                solution = std::max(solution, std::ilogb(guess.largest));
            }
            // INT_MIN here means no nonzero b in a nonempty row and a zero guess. A shift is set
            // only outside [-300, 300], so -400 gives x' = x · 2^400.
            if (solution != std::numeric_limits<int>::min() &&
                (solution > solution_exponent || solution < -solution_exponent))
            {
                scaling.solution = solution;
            }
            return scaling;
        }
    }  // namespace detail
}  // namespace orvel
