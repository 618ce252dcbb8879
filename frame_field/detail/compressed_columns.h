#pragma once

#include <algorithm>
#include <cassert>
#include <numeric>
#include <vector>

#include <Eigen/SparseCore>

namespace orvel
{
    namespace detail
    {
        /// Fills a column-major sparse matrix, already sized, from entries
        /// given in two passes in the same order: count(column) for every
        /// entry, then start(), then add(row, column, value) for every entry.
        /// Before start(), add only counts, so one assembly run twice around
        /// start() makes both passes.
        /// Each column must receive its rows in strictly increasing order, as
        /// assemblies that emit their rows one after the other give. The
        /// matrix is then exactly what Eigen's setFromTriplets makes of that
        /// list of entries, built without the list and without its
        /// transposed copy.
        template <typename Scalar, typename StorageIndex>
        class CompressedColumns
        {
        public:
            using Matrix = Eigen::SparseMatrix<Scalar, Eigen::ColMajor, StorageIndex>;

            explicit CompressedColumns(Matrix& matrix)
                : matrix_(matrix), next_(static_cast<std::size_t>(matrix.cols()) + 1, 0)
            {
            }

            void count(StorageIndex column, StorageIndex nb_entries = 1)
            {
                next_[static_cast<std::size_t>(column) + 1] += nb_entries;
            }

            /// Allocates the counted entries; afterwards next_[c] is where the
            /// next entry of column c goes.
            void start()
            {
                std::partial_sum(next_.begin(), next_.end(), next_.begin());
                // Resizing to the same shape empties the matrix, compressed.
                matrix_.resize(matrix_.rows(), matrix_.cols());
                matrix_.resizeNonZeros(next_.back());
                std::copy(next_.begin(), next_.end(), matrix_.outerIndexPtr());
                started_ = true;
                rows_ = matrix_.innerIndexPtr();
                values_ = matrix_.valuePtr();
            }

            void add(StorageIndex row, StorageIndex column, Scalar value)
            {
                if (!started_)
                {
                    count(column);
                    return;
                }
                const auto position = next_[static_cast<std::size_t>(column)]++;
                assert(position < matrix_.outerIndexPtr()[column + 1]);
                assert(position == matrix_.outerIndexPtr()[column] || rows_[position - 1] < row);
                rows_[position] = row;
                values_[position] = value;
            }

        private:
            Matrix& matrix_;
            std::vector<StorageIndex> next_;
            bool started_{false};
            StorageIndex* rows_{nullptr};
            Scalar* values_{nullptr};
        };
    }  // namespace detail
}  // namespace orvel
