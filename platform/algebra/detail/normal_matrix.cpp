#include "platform/algebra/detail/normal_matrix.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            using Index = Eigen::Index;
            using Matrix = NormalMatrix::Matrix;
            using RowMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
            using Terms = std::vector<std::pair<int, double>>;

            // Below this many entries the columns are formed on one thread.
            constexpr Index parallel_work = Index{1} << 15;

            // Sorts the terms by row and sums those of equal rows.
            void merge(Terms& terms)
            {
                std::sort(terms.begin(), terms.end());
                std::size_t nb_merged = 0;
                for (const auto& term : terms)
                {
                    if (nb_merged > 0 && terms[nb_merged - 1].first == term.first)
                    {
                        terms[nb_merged - 1].second += term.second;
                    }
                    else
                    {
                        terms[nb_merged++] = term;
                    }
                }
                terms.resize(nb_merged);
            }

            // Columns are formed in blocks of this many, each with its own
            // term buffer.
            constexpr Index columns_per_block = 256;

            template <typename Gather, typename Write>
            void for_columns(Index size, Index work, const Gather& gather, const Write& write)
            {
                const auto block_size = work >= parallel_work ? columns_per_block : size;
                for_each_block(size, std::max(block_size, Index{1}),
                               [&](Index, Index begin, Index end)
                               {
                                   Terms terms;
                                   for (auto c = begin; c < end; ++c)
                                   {
                                       terms.clear();
                                       gather(c, terms);
                                       merge(terms);
                                       write(c, terms);
                                   }
                               });
            }

            // A size by size matrix whose column c holds the terms that
            // gather(c, terms) appends, merged. Counted first, then written in
            // place, so that no second copy is ever held.
            template <typename Gather>
            Matrix filled(Index size, Index work, const std::string& operation,
                          const Gather& gather)
            {
                Matrix result(size, size);
                int* outer = result.outerIndexPtr();
                for_columns(size, work, gather,
                            [outer](Index c, const Terms& terms)
                            { outer[c + 1] = static_cast<int>(terms.size()); });
                std::int64_t nb_entries = 0;
                for (Index c = 0; c <= size; ++c)
                {
                    nb_entries += outer[c];
                    if (nb_entries > std::numeric_limits<int>::max())
                    {
                        throw QuenmarException{"[", operation,
                                               "] The normal matrix has more "
                                               "entries than 32-bit indices can address"};
                    }
                    outer[c] = static_cast<int>(nb_entries);
                }
                result.resizeNonZeros(static_cast<Index>(nb_entries));
                int* inner = result.innerIndexPtr();
                double* values = result.valuePtr();
                for_columns(size, work, gather,
                            [&](Index c, const Terms& terms)
                            {
                                auto position = outer[c];
                                for (const auto& term : terms)
                                {
                                    inner[position] = term.first;
                                    values[position] = term.second;
                                    ++position;
                                }
                            });
                return result;
            }

            // The columns of A in breadth-first order over the graph of AᵀA,
            // in which two columns are neighbours when a row holds both, each
            // connected part from its lowest column on.
            std::vector<int> breadth_first_order(const Matrix& matrix, const RowMatrix& by_rows)
            {
                const auto size = static_cast<std::size_t>(matrix.cols());
                const int* column_starts = matrix.outerIndexPtr();
                const int* rows_of = matrix.innerIndexPtr();
                const int* row_starts = by_rows.outerIndexPtr();
                const int* columns_of = by_rows.innerIndexPtr();
                std::vector<int> order;
                order.reserve(size);
                std::vector<bool> reached(size, false);
                for (std::size_t start = 0; start < size; ++start)
                {
                    if (reached[start])
                    {
                        continue;
                    }
                    reached[start] = true;
                    order.push_back(static_cast<int>(start));
                    for (auto head = order.size() - 1; head < order.size(); ++head)
                    {
                        const auto j = order[head];
                        const auto first_new = order.size();
                        for (auto k = column_starts[j]; k < column_starts[j + 1]; ++k)
                        {
                            const auto row = rows_of[k];
                            for (auto l = row_starts[row]; l < row_starts[row + 1]; ++l)
                            {
                                const auto neighbour = static_cast<std::size_t>(columns_of[l]);
                                if (!reached[neighbour])
                                {
                                    reached[neighbour] = true;
                                    order.push_back(columns_of[l]);
                                }
                            }
                        }
                        // Each column's new neighbours in increasing order, as
                        // its column of AᵀA lists them.
                        std::sort(order.begin() + static_cast<std::ptrdiff_t>(first_new),
                                  order.end());
                    }
                }
                return order;
            }
        }  // namespace

        NormalMatrix::NormalMatrix(const Matrix& matrix, double factor,
                                   const std::string& operation)
        {
            // Column j of AᵀA sums a_ij times row i of A over the entries of
            // column j: the rows come from a transposed copy that lives only
            // while the product is formed. It is formed in the new numbering
            // at once, so that no renumbered second copy is ever held.
            const RowMatrix by_rows = matrix;
            order_ = breadth_first_order(matrix, by_rows);
            std::vector<int> ranks(order_.size());
            for (std::size_t c = 0; c < order_.size(); ++c)
            {
                ranks[static_cast<std::size_t>(order_[c])] = static_cast<int>(c);
            }
            const int* column_starts = matrix.outerIndexPtr();
            const int* rows_of = matrix.innerIndexPtr();
            const double* column_values = matrix.valuePtr();
            const int* row_starts = by_rows.outerIndexPtr();
            const int* columns_of = by_rows.innerIndexPtr();
            const double* row_values = by_rows.valuePtr();
            Matrix formed = filled(
                matrix.cols(), matrix.nonZeros(), operation,
                [&](Index c, Terms& terms)
                {
                    const auto j = order_[static_cast<std::size_t>(c)];
                    for (auto k = column_starts[j]; k < column_starts[j + 1]; ++k)
                    {
                        const auto row = rows_of[k];
                        for (auto l = row_starts[row]; l < row_starts[row + 1]; ++l)
                        {
                            terms.emplace_back(ranks[static_cast<std::size_t>(columns_of[l])],
                                               (factor * column_values[k]) * (factor * row_values[l]));
                        }
                    }
                });
            matrix_.swap(formed);
        }
    }  // namespace detail
}  // namespace orvel
