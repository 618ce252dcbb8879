#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/SparseCore>

namespace orvel
{
    namespace detail
    {
        /// First of `size` compressed outer vectors (starts `outer`) in part
        /// `part` out of `nb_parts` parts holding about equal numbers of
        /// entries. Packed and plain storage split alike, so that a thread
        /// count sums the same terms together whichever is used.
        inline Eigen::Index balanced_part_begin(
            const int* outer, Eigen::Index size, int part, int nb_parts)
        {
            const auto target = Eigen::Index{outer[size]} * part / nb_parts;
            return std::lower_bound(outer, outer + size, target) - outer;
        }

        /// The columns and the rows of a sparse matrix in about 4 bytes per
        /// entry instead of 12, for the products of an iteration that is bound
        /// by memory bandwidth: each value is a 16-bit index into a table of
        /// the matrix's distinct values (a grid stencil holds a few, its
        /// constraint rows a few thousand), each inner index a 16-bit offset
        /// from a base index of its outer vector.
        /// The leading entries of a vector that lie beyond 16 bits of its last
        /// ones ("far" entries, such as constraint rows above the stencil rows
        /// of a column) are kept aside with their full index and value. The
        /// columns share the outer starts of the matrix they were packed from,
        /// which must outlive this object.
        class PackedSparseMatrix
        {
        public:
            using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
            using Index = Eigen::Index;

            /// The outer vectors of one layout: the columns or the rows.
            class Vectors
            {
            public:
                /// Reads the vectors in increasing order from a first one on,
                /// keeping its place among the far entries.
                class Reader
                {
                public:
                    /// The sum over the entries of vector v, in their order, of
                    /// value times x[inner index]: the bits of a plain loop.
                    double dot(Index v, const double* x)
                    {
                        double sum = 0.;
                        auto k = outer_[v];
                        for (; far_vector_[far_] == v; ++far_, ++k)
                        {
                            sum += far_value_[far_] * x[far_inner_[far_]];
                        }
                        const auto* near = x + base_[v];
                        for (const auto end = outer_[v + 1]; k < end; ++k)
                        {
                            const auto entry = entries_[k];
                            sum += table_[entry & 0xFFFF] * near[entry >> 16];
                        }
                        return sum;
                    }

                private:
                    friend class Vectors;
                    Reader(const Vectors& vectors, std::size_t far)
                        : outer_(vectors.outer_),
                          base_(vectors.base_.data()),
                          entries_(vectors.entries_.data()),
                          table_(vectors.table_),
                          far_vector_(vectors.far_vector_.data()),
                          far_inner_(vectors.far_inner_.data()),
                          far_value_(vectors.far_value_.data()),
                          far_(far)
                    {
                    }

                    const int* outer_;
                    const int* base_;
                    const std::uint32_t* entries_;
                    const double* table_;
                    const int* far_vector_;
                    const int* far_inner_;
                    const double* far_value_;
                    std::size_t far_;
                };

                Index size() const { return size_; }

                Index nb_entries() const { return outer_[size_]; }

                /// First vector of part `part` out of `nb_parts` parts holding
                /// about equal numbers of entries.
                Index part_begin(int part, int nb_parts) const;

                /// A reader whose first dot product is on vector `first`.
                Reader reader(Index first) const;

                /// Entries stored aside with full indices and values.
                std::size_t nb_far_entries() const { return far_inner_.size(); }

            private:
                friend class PackedSparseMatrix;

                Index size_{0};
                const int* outer_{nullptr};
                std::vector<int> own_outer_;
                std::vector<int> base_;
                // The value id in the low 16 bits, the offset in the high ones.
                std::vector<std::uint32_t> entries_;
                const double* table_{nullptr};
                // Ends with the number of vectors, which no far entry has.
                std::vector<int> far_vector_;
                std::vector<int> far_inner_;
                std::vector<double> far_value_;
            };

            /// Null when the matrix does not pack: more than 65536 distinct
            /// values, more than one entry in 16 far, or a column whose rows
            /// are not in increasing order. `matrix` must be compressed.
            static std::unique_ptr<PackedSparseMatrix> pack(const Matrix& matrix);

            const Vectors& columns() const { return columns_; }

            const Vectors& rows() const { return rows_; }

        private:
            PackedSparseMatrix() = default;

            std::vector<double> table_;
            Vectors columns_;
            Vectors rows_;
        };
    }  // namespace detail
}  // namespace orvel
