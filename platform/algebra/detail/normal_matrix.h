#pragma once

#include <string>
#include <vector>

#include <Eigen/SparseCore>

namespace orvel
{
    namespace detail
    {
        /// AᵀA of a compressed column-major matrix A, its columns renumbered in
        /// breadth-first order over its graph. Neighbours then get near
        /// numbers, so the gathers of each product stay in cache whatever order
        /// the caller numbered its unknowns in: on an unordered mesh of a
        /// million tetrahedra this halves the time of an iteration.
        class NormalMatrix
        {
        public:
            using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

            /// Forms AᵀA, A's entries taken times `factor` (a power of 2, so
            /// exactly), on the threads of the parallel loops; each entry sums
            /// its terms in increasing order, whatever the thread count.
            /// Throws QuenmarException, its message starting with
            /// "[<operation>]", when AᵀA has more entries than 32-bit indices
            /// can address.
            NormalMatrix(const Matrix& matrix, double factor, const std::string& operation);

            /// AᵀA in the new numbering; symmetric, so its columns are also
            /// its rows.
            const Matrix& matrix() const { return matrix_; }

            /// The column of A that column c of this matrix stands for.
            Eigen::Index original(Eigen::Index c) const
            {
                return order_[static_cast<std::size_t>(c)];
            }

        private:
            Matrix matrix_;
            std::vector<int> order_;
        };
    }  // namespace detail
}  // namespace orvel
