#pragma once

#include <absl/types/span.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// For each vertex, the element corners on it (element, local vertex),
        /// by increasing element then local vertex, in compressed rows. Built on
        /// the first query after invalidate(); concurrent queries are safe, and
        /// the mesh invalidates it on every edit of its elements. Vertices
        /// created after the build have no corner, as before any element uses
        /// them.
        class VertexIncidence
        {
        public:
            struct Corner
            {
                index_t element;
                local_index_t vertex;
            };

            void invalidate() { built_.store(false, std::memory_order_release); }

            /// visit(callback) must call callback(element, local vertex, vertex)
            /// for every corner of every element, by increasing element.
            template <typename Visit>
            absl::Span<const Corner> corners(index_t vertex, index_t nb_vertices,
                                             const Visit& visit) const
            {
                if (!built_.load(std::memory_order_acquire))
                {
                    std::lock_guard<std::mutex> lock{mutex_};
                    if (!built_.load(std::memory_order_relaxed))
                    {
                        build(nb_vertices, visit);
                        built_.store(true, std::memory_order_release);
                    }
                }
                if (vertex + 1 >= offsets_.size())
                {
                    return {};
                }
                return {entries_.data() + offsets_[vertex],
                        offsets_[vertex + 1] - offsets_[vertex]};
            }

            /// The corners on the vertex as entries of Result, each built from
            /// (element, local vertex).
            template <typename Result, typename Visit>
            Result corner_list(index_t vertex, index_t nb_vertices, const Visit& visit) const
            {
                Result result;
                for (const auto& corner : corners(vertex, nb_vertices, visit))
                {
                    result.emplace_back(corner.element, corner.vertex);
                }
                return result;
            }

        private:
            template <typename Visit>
            void build(index_t nb_vertices, const Visit& visit) const
            {
                // Counting pass, prefix sum, then a filling pass that keeps the
                // element order within each row.
                offsets_.assign(nb_vertices + 1, 0);
                visit([this](index_t, local_index_t, index_t vertex)
                      { offsets_[vertex + 1]++; });
                for (index_t v = 0; v < nb_vertices; v++)
                {
                    offsets_[v + 1] += offsets_[v];
                }
                entries_.resize(offsets_[nb_vertices]);
                std::vector<index_t> next(offsets_.begin(), offsets_.end() - 1);
                visit(
                    [this, &next](index_t element, local_index_t local, index_t vertex) {
                        entries_[next[vertex]++] = Corner{element, local};
                    });
            }

            mutable std::mutex mutex_;
            mutable std::atomic<bool> built_{false};
            mutable std::vector<index_t> offsets_;
            mutable std::vector<Corner> entries_;
        };
    }  // namespace detail
}  // namespace orvel
