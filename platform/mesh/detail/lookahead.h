#pragma once

#include <array>

#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// Calls process(item) on every item that visit(callback) passes to
        /// the callback, in that order, and prefetch(item) sixteen items
        /// earlier: lookups in a large hash table are cache misses, which
        /// then overlap instead of following one another.
        template <typename Item, typename Visit, typename Prefetch, typename Process>
        void with_lookahead(const Visit& visit, const Prefetch& prefetch,
                            const Process& process)
        {
            constexpr index_t distance{16};
            std::array<Item, distance> pending;
            index_t count{0};
            visit(
                [&](const Item& item)
                {
                    auto& slot = pending[count % distance];
                    if (count >= distance)
                    {
                        process(slot);
                    }
                    slot = item;
                    prefetch(slot);
                    count++;
                });
            for (index_t i = count > distance ? count - distance : 0; i < count; i++)
            {
                process(pending[i % distance]);
            }
        }
    }  // namespace detail
}  // namespace orvel
