#pragma once

#include <cmath>
#include <functional>
#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace orvel
{
    struct LeastSquaresSettings;

    namespace detail
    {
        /// Powers of 2 that bring a least-squares system into the range where
        /// its normal equations and their iteration stay finite and keep their
        /// digits: A' = A · 2^-matrix, x' = x · 2^-solution and hence
        /// b' = b · 2^-(matrix + solution). Scaling by powers of 2 is exact,
        /// and A x − b = 2^(matrix + solution) (A' x' − b').
        struct SystemScaling
        {
            int matrix{0};
            int solution{0};
            /// The row whose right-hand side over its largest entry is the
            /// largest (the scale of the solution), -1 when not looked for.
            Eigen::Index largest_solution_row{-1};
            /// Why no scaling fits, empty when one does.
            std::string failure{};

            int right_hand_side() const { return matrix + solution; }
        };

        /// The scaling of the system A x = b started from x: none (0, 0) when
        /// every entry of A, b and x lies well within a double's range, which
        /// is checked in parallel; otherwise from the largest entry of each
        /// row of A and b divided by it, the scale of the row's solution.
        SystemScaling system_scaling(const Eigen::SparseMatrix<double, Eigen::ColMajor, int>& matrix,
                                     const Eigen::VectorXd& right_hand_side,
                                     const Eigen::VectorXd& x,
                                     const LeastSquaresSettings& settings);

        /// describe(index), or "<kind> <index>" when the caller gave no
        /// description: how the reasons of a failure name a row or unknown.
        std::string described(const std::function<std::string(Eigen::Index)>& describe,
                              const char* kind, Eigen::Index index);

        /// value · 2^-shift, value itself when the shift is 0.
        inline double scaled(double value, int shift)
        {
            return shift == 0 ? value : std::ldexp(value, -shift);
        }
    }  // namespace detail
}  // namespace orvel
