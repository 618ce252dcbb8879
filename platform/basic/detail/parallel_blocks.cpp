#include "platform/basic/detail/parallel_blocks.h"

#include <exception>
#include <mutex>

#include <omp.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace orvel
{
    namespace detail
    {
        int parallel_threads()
        {
            const auto pool = std::min<std::size_t>(
                tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
            return std::max(1, std::min(omp_get_max_threads(), static_cast<int>(pool)));
        }

        void run_blocks(std::int64_t nb_blocks, void (*task)(const void*, std::int64_t),
                        const void* context)
        {
            const auto nb_threads = parallel_threads();
            if (nb_blocks < 2 || nb_threads < 2)
            {
                for (std::int64_t block = 0; block < nb_blocks; ++block)
                {
                    task(context, block);
                }
                return;
            }
            std::mutex mutex;
            std::int64_t failed_block = nb_blocks;
            std::exception_ptr failure;
            const auto run_all = [&]
            {
                // One task per block: the simple partitioner splits down to
                // single blocks.
                tbb::parallel_for(
                    tbb::blocked_range<std::int64_t>{0, nb_blocks, 1},
                    [&](const tbb::blocked_range<std::int64_t>& blocks)
                    {
                        for (auto block = blocks.begin(); block < blocks.end(); ++block)
                        {
                            try
                            {
                                task(context, block);
                            }
                            catch (...)
                            {
                                const std::lock_guard<std::mutex> lock{mutex};
                                if (block < failed_block)
                                {
                                    failed_block = block;
                                    failure = std::current_exception();
                                }
                            }
                        }
                    },
                    tbb::simple_partitioner{});
            };
            if (nb_threads < tbb::this_task_arena::max_concurrency())
            {
                // The caller's OpenMP limit is below the pool's.
                tbb::task_arena arena{nb_threads};
                arena.execute(run_all);
            }
            else
            {
                run_all();
            }
            if (failure)
            {
                std::rethrow_exception(failure);
            }
        }
    }  // namespace detail
}  // namespace orvel
