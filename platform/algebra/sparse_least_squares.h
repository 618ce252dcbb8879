#pragma once

#include <functional>
#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "platform/algebra/quenmar_algebra_export.h"
#include "platform/basic/common.h"

namespace orvel
{
    struct LeastSquaresSettings
    {
        /// Relative residual of the normal equations at which the iteration stops.
        double tolerance;
        index_t max_iterations;
        /// "Class::operation" of the caller, which starts the messages of the
        /// exceptions thrown, in square brackets.
        std::string operation;
        /// The right-hand side and the starting x are given times
        /// 2^-result_exponent, a power the caller chose so that b fits a
        /// double; x is returned times 2^result_exponent, at the caller's
        /// scale (or the failure names an unknown beyond a double).
        int result_exponent{0};
        /// Names row r (an equation) in the caller's terms in the reasons of
        /// a failure; "row r" when empty.
        std::function<std::string(Eigen::Index)> describe_row{};
        /// Names unknown j in the caller's terms; "unknown j" when empty.
        std::function<std::string(Eigen::Index)> describe_unknown{};
    };

    struct LeastSquaresReport
    {
        index_t iterations;
        /// |Aᵀb − AᵀA x| / |Aᵀ b|, recomputed from the final x once the
        /// iteration's own estimate is within the tolerance; NaN when a
        /// quantity of the iteration was no longer finite.
        double error;
        /// Whether the error is within the tolerance and x holds the solution.
        bool converged;
        /// Why not, when not converged: the iterations done and the residual
        /// reached against the one asked, or which quantity could not be
        /// carried in a double and where.
        std::string failure{};
    };

    /// Minimises |A x − b| starting from the given x, by conjugate gradients
    /// on the normal equations AᵀA x = Aᵀ b, AᵀA formed once, with the
    /// diagonal (Jacobi) preconditioner of AᵀA: the inverse squared column
    /// norms of A, 1 for an empty column. It stops once |Aᵀ(b − A x)| is
    /// within the tolerance times |Aᵀ b|, or after max_iterations; x is set
    /// to 0 when Aᵀ b is 0. In exact arithmetic its iterates are those of
    /// Eigen's LeastSquaresConjugateGradient, which applies A and Aᵀ in turn
    /// instead of AᵀA; in floating point they differ by rounding.
    /// The unknowns of AᵀA are renumbered in breadth-first order so that
    /// each product reads nearby entries, and each iteration applies it in
    /// one pass. For grid stencils and differences along mesh edges it holds
    /// about as many entries as A, and one pass then takes about half the
    /// time of A p followed by Aᵀ(A p). Its entry count is logged at trace
    /// level.
    /// Products and vector operations run on the calling thread and the
    /// workers of TBB's task pool, taking fixed blocks of unknowns, at most as
    /// many threads at once as the caller's OpenMP thread count
    /// (OMP_NUM_THREADS, omp_set_num_threads) and TBB limits
    /// (tbb::global_control, task_arena) allow; neither is changed. Every sum
    /// adds fixed blocks of terms in a fixed order, so that the result has
    /// the same bits whatever the thread count. The norms are scaled where
    /// needed, so that the stopping test holds for any finite data. An
    /// iterate that is no longer finite ends the iteration, not converged.
    /// The solution is linear in b and homogeneous in A: where the entries'
    /// squares, Aᵀb or the solution would leave the range of a double, A, b
    /// and x are scaled by powers of 2 (exact) and x scaled back at the end.
    /// Ordinary systems are not scaled (factor 1: the same bits). The failure
    /// names the rows, or the unknown, that no scaling brings into range:
    /// rows whose largest entries differ by more than 2^780, or a solution
    /// beyond the largest double. A converged report has the residual of the
    /// final x within the tolerance, not only the iteration's estimate: when
    /// they disagree the iteration restarts from the recomputed residual.
    /// Throws QuenmarException, before any iteration, when the sizes do not
    /// match, an entry of the matrix, the right-hand side or x is not finite,
    /// or AᵀA has more entries than 32-bit indices can address.
    QUENMAR_ALGEBRA_API LeastSquaresReport
    solve_least_squares(const Eigen::SparseMatrix<double, Eigen::ColMajor, int>& matrix,
                        const Eigen::VectorXd& right_hand_side, Eigen::VectorXd& x,
                        const LeastSquaresSettings& settings);
}  // namespace orvel
