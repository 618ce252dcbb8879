#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/basic/quenmar_basic_export.h"

namespace orvel
{
    namespace detail
    {
        /// The threads that the parallel loops below may use: the task pool's
        /// limit (tbb::global_control, the caller's task_arena), lowered to
        /// the caller's OpenMP thread count (OMP_NUM_THREADS,
        /// omp_set_num_threads), which is the machine's core count unless the
        /// caller set one. Neither setting is ever changed.
        QUENMAR_BASIC_API int parallel_threads();

        /// Runs task(context, block) for every block of [0, nb_blocks), on
        /// the calling thread and the workers of TBB's task pool, and returns
        /// when all are done. A block stops at its first exception, and the
        /// exception of the lowest block reaches the caller. On one thread,
        /// or for one block, the blocks run in order on the calling thread.
        QUENMAR_BASIC_API void run_blocks(std::int64_t nb_blocks,
                                          void (*task)(const void* context, std::int64_t block),
                                          const void* context);

        /// Runs body(block, begin, end) on every block [block · block_size,
        /// min(size, (block + 1) · block_size)) of [0, size). The blocks
        /// depend on the size and block size only, never on the threads, so
        /// that whatever a block computes has the same bits on any thread
        /// count. Bodies must write only what belongs to their block.
        template <typename Index, typename Body>
        void for_each_block(Index size, Index block_size, const Body& body)
        {
            const auto nb_blocks = (size + block_size - 1) / block_size;
            const auto run = [&](std::int64_t block)
            {
                const auto begin = static_cast<Index>(block) * block_size;
                body(static_cast<Index>(block), begin, std::min(size, begin + block_size));
            };
            using Run = decltype(run);
            run_blocks(
                static_cast<std::int64_t>(nb_blocks),
                [](const void* context, std::int64_t block)
                { (*static_cast<const Run*>(context))(block); },
                &run);
        }

        /// Runs body(index) for every index of [0, size), in blocks of
        /// block_size indices, each in increasing order. The exception of the
        /// lowest index reaches the caller, the one a loop in index order
        /// would have thrown.
        template <typename Index, typename Body>
        void for_each_index(Index size, Index block_size, const Body& body)
        {
            for_each_block(size, block_size,
                           [&body](Index, Index begin, Index end)
                           {
                               for (auto index = begin; index < end; ++index)
                               {
                                   body(index);
                               }
                           });
        }

        /// for_each_index in blocks of 256 indices, for loops whose bodies take
        /// microseconds (a frame's projection, an edge's matching): enough
        /// blocks to share a loop over ten thousand elements among the
        /// threads, few enough that taking a block costs nothing in
        /// comparison.
        template <typename Index, typename Body>
        void for_each_index(Index size, const Body& body)
        {
            for_each_index(size, Index{256}, body);
        }

        /// The deterministic reduction: results[block] = body(begin, end) for
        /// every block of for_each_block, results being resized to the block
        /// count. Combined in block order, they have the same bits on any
        /// thread count.
        template <typename Result, typename Index, typename Body>
        void block_results(Index size, Index block_size, std::vector<Result>& results,
                           const Body& body)
        {
            results.resize(static_cast<std::size_t>((size + block_size - 1) / block_size));
            for_each_block(size, block_size,
                           [&](Index block, Index begin, Index end)
                           { results[static_cast<std::size_t>(block)] = body(begin, end); });
        }
    }  // namespace detail
}  // namespace orvel
