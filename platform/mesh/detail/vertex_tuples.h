#pragma once

#include <absl/container/flat_hash_set.h>
#include <absl/hash/hash.h>
#include <absl/types/optional.h>

#include <algorithm>
#include <array>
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

        /// Elements given by up to `size` vertices (facets, edges), stored
        /// contiguously in insertion order and found by their vertex set. The
        /// lookup set holds only element indices (4 bytes a slot): its hash
        /// and equality read the stored tuples, and a sorted key looks up
        /// without storing. Not movable: the set refers to the tuple array.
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
                const auto found = index_.find(Key{sorted_key(tuple)});
                if (found == index_.end())
                {
                    return absl::nullopt;
                }
                return *found;
            }

            /// For every tuple that visit(callback) passes to the callback, in
            /// that order: appends it unless an element has its vertex set.
            template <typename Visit>
            void add_all(const Visit& visit)
            {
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

            void reserve(index_t nb)
            {
                tuples_.reserve(nb);
                index_.reserve(nb);
            }

            /// Applies the vertex mapping to every tuple (padding stays) and
            /// rebuilds the lookup.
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
                for (index_t id = 0; id < nb_tuples(); id++)
                {
                    index_.insert(id);
                }
            }

        private:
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
            absl::flat_hash_set<index_t, Hash, Equal> index_;
        };
    }  // namespace detail
}  // namespace orvel
