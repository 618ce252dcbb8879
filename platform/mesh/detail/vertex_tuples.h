#pragma once

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/types/optional.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/basic/common.h"
#include "platform/mesh/detail/lookahead.h"

namespace orvel
{
    namespace detail
    {
        /// The vertices of up to `size` entries, padded with NO_ID, sorted so
        /// that two tuples of the same vertex set compare equal.
        template <std::size_t size>
        std::array<index_t, size> sorted_key(std::array<index_t, size> tuple)
        {
            // Edges and facets go through a fixed network of compare-exchanges,
            // without the data-dependent branches of std::sort's insertion
            // sort: keys are built and compared for every lookup.
            const auto order = [&tuple](std::size_t i, std::size_t j)
            {
                const auto low = std::min(tuple[i], tuple[j]);
                tuple[j] = std::max(tuple[i], tuple[j]);
                tuple[i] = low;
            };
            if constexpr (size == 2)
            {
                order(0, 1);
            }
            else if constexpr (size == 3)
            {
                order(0, 1);
                order(1, 2);
                order(0, 1);
            }
            else if constexpr (size == 4)
            {
                order(0, 1);
                order(2, 3);
                order(0, 2);
                order(1, 3);
                order(1, 2);
            }
            else
            {
                std::sort(tuple.begin(), tuple.end());
            }
            return tuple;
        }

        /// Tells whether sorted vertex keys (as sorted_key gives, vertices
        /// below nb_vertices) are pairwise distinct, without a hash table. A
        /// first pass (add) sets one bit per key, chosen by hashing its other
        /// vertices among the bits of its smallest vertex, and marks the bits
        /// hit twice; the second pass compares exactly only the few keys on
        /// marked bits. Keys of nearby vertices share cache lines, so a walk
        /// over a region of a mesh stays in cache, unlike hash table slots.
        template <std::size_t size>
        class DistinctKeys
        {
            static_assert(size >= 2 && size <= 4, "keys of 2 to 4 vertices");

        public:
            using Key = std::array<index_t, size>;

            DistinctKeys(index_t nb_vertices, std::size_t nb_keys)
            {
                // About 8 bits per key on average (128 bits per vertex for
                // the facets of a tetrahedral mesh).
                std::size_t bits_per_vertex{64};
                while (nb_vertices > 0 &&
                       bits_per_vertex * nb_vertices < BITS_PER_KEY * nb_keys)
                {
                    bits_per_vertex *= 2;
                    shift_--;
                }
                words_per_vertex_ = bits_per_vertex / 64;
                words_.assign(2 * words_per_vertex_ * nb_vertices, 0);
            }

            void add(const Key& sorted)
            {
                const auto bit = locate(sorted);
                const auto again = words_[bit.first] & bit.second;
                words_[bit.first + words_per_vertex_] |= again;
                words_[bit.first] |= bit.second;
                nb_hit_again_ += again != 0;
            }

            /// Whether the keys passed to add() are pairwise distinct, given
            /// them again in any order: visit(callback) must call callback(key)
            /// on each.
            template <typename Visit>
            bool all_distinct(const Visit& visit) const
            {
                if (nb_hit_again_ == 0)
                {
                    return true;
                }
                // Each bit hit again has at least two keys, mostly two.
                absl::flat_hash_set<Key> suspects;
                suspects.reserve(2 * nb_hit_again_ + nb_hit_again_ / 4);
                bool distinct{true};
                visit(
                    [this, &suspects, &distinct](const Key& sorted)
                    {
                        const auto bit = locate(sorted);
                        if ((words_[bit.first + words_per_vertex_] & bit.second) != 0)
                        {
                            distinct = suspects.insert(sorted).second && distinct;
                        }
                    });
                return distinct;
            }

        private:
            /// Word and bit mask of a key: vertex v owns words_per_vertex_
            /// words of bits hit, then as many of bits hit again.
            std::pair<std::size_t, std::uint64_t> locate(const Key& sorted) const
            {
                std::uint64_t mixed{0};
                for (std::size_t k = 1; k < size; k++)
                {
                    mixed ^= sorted[k] * MULTIPLIERS[k - 1];
                }
                mixed ^= mixed >> 31;
                mixed *= MULTIPLIERS[0];
                const auto bit = static_cast<std::size_t>(mixed >> shift_);
                return {2 * words_per_vertex_ * sorted[0] + bit / 64,
                        std::uint64_t{1} << (bit % 64)};
            }

            static constexpr std::size_t BITS_PER_KEY{8};
            static constexpr std::array<std::uint64_t, 3> MULTIPLIERS{
                0x9E3779B97F4A7C15ULL, 0xBF58476D1CE4E5B9ULL, 0x94D049BB133111EBULL};

            int shift_{64 - 6};
            std::size_t words_per_vertex_{1};
            std::vector<std::uint64_t> words_;
            std::size_t nb_hit_again_{0};
        };

        /// Elements given by up to `size` vertices (facets, edges), stored
        /// contiguously in insertion order and found by their vertex set. The
        /// lookup set holds only element indices (4 bytes a slot): its hash
        /// and equality read the stored tuples, and a sorted key looks up
        /// without storing. Tuples appended without lookup (append()) get it
        /// built on the first find(), which concurrent finds may share. Not
        /// movable: the set refers to the tuple array.
        template <index_t size>
        class VertexTuples
        {
        public:
            using Tuple = std::array<index_t, size>;

            VertexTuples() : index_{0, Hash{&tuples_}, Equal{&tuples_}} {}
            VertexTuples(const VertexTuples&) = delete;
            VertexTuples& operator=(const VertexTuples&) = delete;

            index_t nb_tuples() const { return static_cast<index_t>(tuples_.size()); }
            const Tuple& tuple(index_t id) const { return tuples_[id]; }

            absl::optional<index_t> find(const Tuple& tuple) const
            {
                build_index();
                const auto found = index_.find(Key{sorted_key(tuple)});
                if (found == index_.end())
                {
                    return absl::nullopt;
                }
                return *found;
            }

            /// For every tuple that visit(callback) passes to the callback, in
            /// that order: appends it unless an element has its vertex set.
            /// Reserves room for `expected` elements first.
            template <typename Visit>
            void add_all(index_t expected, const Visit& visit)
            {
                build_index();
                tuples_.reserve(expected);
                index_.reserve(expected);
                using Pending = std::pair<Tuple, Key>;
                with_lookahead<Pending>(
                    [&visit](const auto& callback)
                    {
                        visit(
                            [&callback](const Tuple& tuple) {
                                callback(Pending{tuple, Key{sorted_key(tuple)}});
                            });
                    },
                    [this](const Pending& pending) { index_.prefetch(pending.second); },
                    [this](const Pending& pending)
                    {
                        const auto id = nb_tuples();
                        index_.lazy_emplace(pending.second,
                                            [this, &pending, id](const auto& construct)
                                            {
                                                tuples_.push_back(pending.first);
                                                construct(id);
                                            });
                    });
            }

            /// Appends without looking the vertex set up: the caller ensures
            /// that vertex sets stay distinct (see DistinctKeys).
            void append(const Tuple& tuple)
            {
                tuples_.push_back(tuple);
                indexed_.store(false, std::memory_order_relaxed);
            }

            /// Room for nb tuples; the lookup is sized when it is built.
            void reserve(index_t nb) { tuples_.reserve(nb); }

            /// Applies the vertex mapping to every tuple (padding stays); the
            /// lookup is rebuilt on the next find().
            void rename_vertices(const std::vector<index_t>& old2new)
            {
                for (auto& tuple : tuples_)
                {
                    for (auto& vertex : tuple)
                    {
                        if (vertex != NO_ID)
                        {
                            vertex = old2new[vertex];
                        }
                    }
                }
                index_.clear();
                indexed_.store(tuples_.empty(), std::memory_order_relaxed);
            }

        private:
            /// Fills the lookup with every tuple unless it is up to date.
            void build_index() const
            {
                if (indexed_.load(std::memory_order_acquire))
                {
                    return;
                }
                std::lock_guard<std::mutex> lock{mutex_};
                if (indexed_.load(std::memory_order_relaxed))
                {
                    return;
                }
                index_.clear();
                index_.reserve(nb_tuples());
                with_lookahead<index_t>(
                    [this](const auto& callback)
                    {
                        for (index_t id = 0; id < nb_tuples(); id++)
                        {
                            callback(id);
                        }
                    },
                    [this](index_t id) { index_.prefetch(id); },
                    [this](index_t id) { index_.insert(id); });
                indexed_.store(true, std::memory_order_release);
            }

            struct Key
            {
                Tuple sorted;
            };

            struct Hash
            {
                using is_transparent = void;
                const std::vector<Tuple>* tuples;

                size_t operator()(index_t id) const
                {
                    return absl::Hash<Tuple>{}(sorted_key((*tuples)[id]));
                }
                size_t operator()(const Key& key) const
                {
                    return absl::Hash<Tuple>{}(key.sorted);
                }
            };

            struct Equal
            {
                using is_transparent = void;
                const std::vector<Tuple>* tuples;

                bool operator()(index_t lhs, index_t rhs) const { return lhs == rhs; }
                bool operator()(index_t id, const Key& key) const
                {
                    return sorted_key((*tuples)[id]) == key.sorted;
                }
                bool operator()(const Key& key, index_t id) const
                {
                    return (*this)(id, key);
                }
            };

            std::vector<Tuple> tuples_;
            mutable absl::flat_hash_set<index_t, Hash, Equal> index_;
            // Whether index_ holds every tuple; an empty list is indexed.
            mutable std::atomic<bool> indexed_{true};
            mutable std::mutex mutex_;
        };
    }  // namespace detail
}  // namespace orvel
