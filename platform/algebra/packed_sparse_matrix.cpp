/*
 * Packs a compressed column-major sparse matrix into 32-bit entries stored both by columns and by
 * rows, or returns nullptr when it does not fit. The low 16 bits of an entry give the id of its
 * value in a shared table of at most 65536 distinct values. The high 16 bits give its offset from
 * its vector's base, which reaches entries within 65535 of the vector's last index. Entries
 * further away are kept aside with full indices and value, in far lists sorted by vector and
 * closed by the vector count. The columns are packed first, and the rows are then built from them
 * by a parallel counting transposition that reuses their value ids.
 */
#include "platform/algebra/packed_sparse_matrix.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <omp.h>

namespace orvel
{
    namespace detail
    {
        namespace
        {
            using Index = PackedSparseMatrix::Index;

            // A value id must fit the low 16 bits of an entry.
            constexpr std::size_t max_nb_values = std::size_t{1} << 16;
            // Below this many entries, packing stays on one thread.
            constexpr std::size_t parallel_work = std::size_t{1} << 15;

            // An entry kept aside with its full indices.
            struct Far
            {
                int row;
                int column;
                double value;
            };

            // Largest offset of an entry from the base of its vector.
            constexpr int reach = std::numeric_limits<std::uint16_t>::max();

            // Ids of the distinct values, by open addressing on their bits so
            // that each value, -0 and NaN included, is stored exactly as given.
            class ValueIds
            {
            public:
                explicit ValueIds(std::size_t nb_entries)
                {
                    // There are at least twice as many slots as values can ever be stored, from 16
                    // up: 1000 entries give a bound of 2000 and 2048 slots. The table is never
                    // more than half full, so every probe ends.
                    const auto bound = 2 * std::min(nb_entries, max_nb_values);
                    while ((std::size_t{1} << bits_) < bound)
                    {
                        ++bits_;
                    }
                    keys_.resize(std::size_t{1} << bits_);
                    ids_.assign(std::size_t{1} << bits_, -1);
                }

                // The id of the value, given the next one when it is new; -1
                // when it would be value number 65537.
                int id(double value, std::vector<double>& table)
                {
                    std::uint64_t key;
                    // Keys are the value's bits, so +0 and -0 get different ids and a NaN matches
                    // only a NaN with the same bits.
                    std::memcpy(&key, &value, sizeof key);
                    const auto mask = keys_.size() - 1;
                    // A multiplicative hash keeps the top bits_ bits as the first slot; collisions
                    // probe the next slots, wrapping by the mask.
                    for (auto slot = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits_);;
                         slot = (slot + 1) & mask)
                    {
                        if (ids_[slot] < 0)
                        {
                            // This is checked only for a new value, so known values still get
                            // their id when the table is full.
                            if (table.size() == max_nb_values)
                            {
                                return -1;
                            }
                            keys_[slot] = key;
                            ids_[slot] = static_cast<int>(table.size());
                            table.push_back(value);
                            return ids_[slot];
                        }
                        if (keys_[slot] == key)
                        {
                            return ids_[slot];
                        }
                    }
                }

            private:
                unsigned bits_{4};
                std::vector<std::uint64_t> keys_;
                std::vector<int> ids_;
            };

            // The first of the entries [begin, end) of a vector, sorted by inner
            // index, that lie within `reach` of the last one.
            int tail_begin(const int* inner, int begin, int end)
            {
                // Returns the first entry at least the last minus reach: with rows 3, 70000 and
                // 70010 the tail starts at 70000 and row 3 lies outside it. An empty vector yields
                // end.
                return begin == end ? end
                                    : static_cast<int>(std::lower_bound(inner + begin, inner + end,
                                                                        inner[end - 1] - reach) -
                                                       inner);
            }
        }  // namespace

        Index PackedSparseMatrix::Vectors::part_begin(int part, int nb_parts) const
        {
            return balanced_part_begin(outer_, size_, part, nb_parts);
        }

        PackedSparseMatrix::Vectors::Reader PackedSparseMatrix::Vectors::reader(Index first) const
        {
            // far_vector_ is sorted and ends with the vector count, so this finds the first far
            // entry of vector first or of a later one.
            const auto far = std::lower_bound(far_vector_.begin(), far_vector_.end(), first);
            return {*this, static_cast<std::size_t>(far - far_vector_.begin())};
        }

        std::unique_ptr<PackedSparseMatrix> PackedSparseMatrix::pack(const Matrix& matrix)
        {
            std::unique_ptr<PackedSparseMatrix> packed{new PackedSparseMatrix};
            const auto nb_entries = static_cast<std::size_t>(matrix.nonZeros());
            const auto max_nb_far = nb_entries / 16;
            const auto* outer = matrix.outerIndexPtr();
            const auto* inner = matrix.innerIndexPtr();
            const auto* values = matrix.valuePtr();
            const auto nb_columns = static_cast<int>(matrix.cols());
            const auto nb_rows = static_cast<int>(matrix.rows());

            // 1. The value ids of the entries, in the order of the columns.
            auto& columns = packed->columns_;
            columns.entries_.resize(nb_entries);
            {
                // Scoped so that the hash table is freed once every id is known.
                ValueIds ids{nb_entries};
                for (std::size_t k = 0; k < nb_entries; ++k)
                {
                    const auto id = ids.id(values[k], packed->table_);
                    if (id < 0)
                    {
                        return nullptr;
                    }
                    columns.entries_[k] = static_cast<std::uint32_t>(id);
                }
            }

            // 2. The columns: their tails, then their far entries in order.
            // Sorted rows are needed to find the tails and to transpose.
            columns.size_ = nb_columns;
            // The columns read the source matrix's own start array rather than a copy; the rows
            // own theirs.
            columns.outer_ = outer;
            // table_ no longer grows after step 1, so its data pointer stays valid.
            columns.table_ = packed->table_.data();
            columns.base_.resize(static_cast<std::size_t>(nb_columns));
            const int nb_threads = nb_entries < parallel_work ? 1 : omp_get_max_threads();
            bool sorted = true;
#pragma omp parallel for schedule(static) num_threads(nb_threads) reduction(&& : sorted)
            for (int j = 0; j < nb_columns; ++j)
            {
                // Any unsorted column makes the reduced flag false; the tails found meanwhile are
                // dropped by the return below.
                sorted = sorted && std::is_sorted(inner + outer[j], inner + outer[j + 1]);
                const auto tail = tail_begin(inner, outer[j], outer[j + 1]);
                // Taking the tail's first row as base keeps every tail offset in [0, reach]; an
                // empty column gets base 0.
                const auto base = tail < outer[j + 1] ? inner[tail] : 0;
                columns.base_[static_cast<std::size_t>(j)] = base;
                for (auto k = tail; k < outer[j + 1]; ++k)
                {
                    columns.entries_[static_cast<std::size_t>(k)] |=
                        static_cast<std::uint32_t>(inner[k] - base) << 16;
                }
            }
            if (!sorted)
            {
                return nullptr;
            }
            // This runs sequentially, so far entries come out by column and, within a column, by
            // row.
            for (int j = 0; j < nb_columns; ++j)
            {
                const auto tail = tail_begin(inner, outer[j], outer[j + 1]);
                for (auto k = outer[j]; k < tail; ++k)
                {
                    // At most one far entry is allowed per 16 entries, so a matrix of under 16
                    // entries allows none.
                    if (columns.far_vector_.size() == max_nb_far)
                    {
                        return nullptr;
                    }
                    columns.far_vector_.push_back(j);
                    columns.far_inner_.push_back(inner[k]);
                    columns.far_value_.push_back(values[k]);
                }
            }
            columns.far_vector_.push_back(nb_columns);

            // 3. The rows, by a counting transposition that visits the entries
            // of each row in increasing column order, the far ones first. Each
            // thread transposes a range of rows, found in every column by
            // binary search.
            auto& rows = packed->rows_;
            rows.size_ = nb_rows;
            rows.table_ = packed->table_.data();
            // own_outer_[i + 1] first counts row i, then becomes its end, while own_outer_[0]
            // stays 0. A base of -1 marks a row not yet reached.
            rows.own_outer_.assign(static_cast<std::size_t>(nb_rows) + 1, 0);
            rows.outer_ = rows.own_outer_.data();
            rows.base_.assign(static_cast<std::size_t>(nb_rows), -1);
            rows.entries_.resize(nb_entries);
            std::vector<int> last_column(static_cast<std::size_t>(nb_rows));
            std::vector<int> next(static_cast<std::size_t>(nb_rows));
            std::vector<int> totals(static_cast<std::size_t>(nb_threads));
            std::vector<std::vector<Far>> far(static_cast<std::size_t>(nb_threads));
#pragma omp parallel num_threads(nb_threads)
            {
                const auto part = omp_get_thread_num();
                const auto nb_parts = omp_get_num_threads();
                // Rows are split evenly by count, and each thread writes the counts, starts, last
                // columns and bases of its own rows only.
                const auto first = static_cast<int>(std::int64_t{nb_rows} * part / nb_parts);
                const auto end = static_cast<int>(std::int64_t{nb_rows} * (part + 1) / nb_parts);
                // Runs visit(j, k) on the entries k of each column j that lie
                // in rows [first, end).
                const auto for_own_entries = [&](const auto& visit)
                {
                    for (int j = 0; j < nb_columns; ++j)
                    {
                        auto k = static_cast<int>(
                            std::lower_bound(inner + outer[j], inner + outer[j + 1], first) -
                            inner);
                        for (; k < outer[j + 1] && inner[k] < end; ++k)
                        {
                            visit(j, k);
                        }
                    }
                };
                // The counts of the rows, then their starts.
                for_own_entries(
                    [&](int j, int k)
                    {
                        ++rows.own_outer_[static_cast<std::size_t>(inner[k]) + 1];
                        // Columns come in increasing order, so this ends as the row's last column.
                        last_column[static_cast<std::size_t>(inner[k])] = j;
                    });
                int start = 0;
                for (auto i = first; i < end; ++i)
                {
                    start += rows.own_outer_[static_cast<std::size_t>(i) + 1];
                }
                // The other threads read this total after the barrier.
                totals[static_cast<std::size_t>(part)] = start;
#pragma omp barrier
                // Counts 2 and 1 on thread 0 and 3 and 0 on thread 1 give totals 3 and 3; thread 1
                // then starts row 2 at 3 and ends rows 2 and 3 at 6.
                start = 0;
                for (int other = 0; other < part; ++other)
                {
                    start += totals[static_cast<std::size_t>(other)];
                }
                for (auto i = first; i < end; ++i)
                {
                    next[static_cast<std::size_t>(i)] = start;
                    start += rows.own_outer_[static_cast<std::size_t>(i) + 1];
                    rows.own_outer_[static_cast<std::size_t>(i) + 1] = start;
                }
                auto& far_entries = far[static_cast<std::size_t>(part)];
                for_own_entries(
                    [&](int j, int k)
                    {
                        const auto i = static_cast<std::size_t>(inner[k]);
                        // The slot advances for far entries too, so each row keeps one slot per
                        // entry, as the columns do.
                        const auto position = static_cast<std::size_t>(next[i]++);
                        // This follows the rule of tail_begin: an entry more than reach columns
                        // before the row's last is far.
                        if (last_column[i] - j > reach)
                        {
                            // One more than allowed tells that there are too many.
                            if (far_entries.size() <= max_nb_far)
                            {
                                far_entries.push_back({inner[k], j, values[k]});
                            }
                            return;
                        }
                        auto& base = rows.base_[i];
                        // The first non-far column visited is the row's smallest, so offsets j -
                        // base stay in [0, reach].
                        if (base < 0)
                        {
                            base = j;
                        }
                        // Keeps the column entry's value id and drops its offset.
                        rows.entries_[position] =
                            (columns.entries_[static_cast<std::size_t>(k)] & 0xFFFFu) |
                            static_cast<std::uint32_t>(j - base) << 16;
                    });
                // Entries were collected in column order, so the stable sort leaves each row's far
                // entries by increasing column.
                std::stable_sort(far_entries.begin(), far_entries.end(),
                                 [](const Far& a, const Far& b) { return a.row < b.row; });
                for (auto i = first; i < end; ++i)
                {
                    auto& base = rows.base_[static_cast<std::size_t>(i)];
                    // A row's last entry is never far, so only empty rows still hold -1; they get
                    // 0, as empty columns do.
                    base = std::max(base, 0);
                }
            }
            // Frees the scratch arrays before the far lists are merged.
            std::vector<int>{}.swap(next);
            std::vector<int>{}.swap(last_column);
            // Threads hold increasing row ranges, so joining their lists in thread order keeps
            // them sorted by row; any total over max_nb_far fails here.
            for (const auto& entries : far)
            {
                for (const auto& entry : entries)
                {
                    if (rows.far_inner_.size() == max_nb_far)
                    {
                        return nullptr;
                    }
                    rows.far_vector_.push_back(entry.row);
                    rows.far_inner_.push_back(entry.column);
                    rows.far_value_.push_back(entry.value);
                }
            }
            rows.far_vector_.push_back(nb_rows);
            return packed;
        }
    }  // namespace detail
}  // namespace orvel
