#pragma once

#include <complex>

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace orvel
{
    namespace detail
    {
        using ComplexMatrix = Eigen::SparseMatrix<std::complex<double>>;

        /// The x minimising |M x - b| for a sparse M of full column rank,
        /// refined until its corrections reach rounding. First by LDL^H of the
        /// normal matrix M^H M, fast but losing twice the digits that M's
        /// condition costs; when its refinement does not converge, by LU of
        /// the augmented system [I M; M^H 0] [r; x] = [b; 0], whose condition
        /// is about M's own (thin triangles condition M like the inverse of
        /// their aspect). Throws QuenmarException starting with
        /// "[<operation>] " when no factorization exists, a value is not
        /// finite, M is so ill-conditioned that rounding leaves an estimated
        /// error above 2.5e-7 of |x| (largest entries), or the result is not
        /// the least-squares minimum within rounding: |M^H (b - M x)| above
        /// 1e-10 |M| (|M| |x| + |b|).
        Eigen::VectorXcd solve_complex_least_squares(
            const ComplexMatrix& matrix, const Eigen::VectorXcd& rhs, const char* operation);
    } // namespace detail
} // namespace orvel
