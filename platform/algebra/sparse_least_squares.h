#pragma once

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
    };

    struct LeastSquaresReport
    {
        index_t iterations;
        /// |Aᵀ(b − A x)| / |Aᵀ b| as the iteration estimates it.
        double error;
        /// Whether the error is within the tolerance.
        bool converged;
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
    /// Throws QuenmarException, before any iteration, when the sizes do not
    /// match, an entry of the matrix, the right-hand side or x is not finite,
    /// or AᵀA has more entries than 32-bit indices can address.
    QUENMAR_ALGEBRA_API LeastSquaresReport
    solve_least_squares(const Eigen::SparseMatrix<double, Eigen::ColMajor, int>& matrix,
                        const Eigen::VectorXd& right_hand_side, Eigen::VectorXd& x,
                        const LeastSquaresSettings& settings);
}  // namespace orvel
