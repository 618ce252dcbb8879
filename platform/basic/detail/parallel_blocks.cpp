#include "platform/basic/detail/parallel_blocks.h"

#include <exception>
#include <mutex>
#include <thread>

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
        namespace
        {
            /// The task pool's limit: tbb::global_control, or the caller's
            /// task_arena.
            int pool_threads()
            {
                return static_cast<int>(std::min<std::size_t>(
                    tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism),
                    static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())));
            }

            /// The arena of nb_threads threads, made once and kept for the
            /// process. An arena made for every loop cost 6 to 13 times the
            /// loop's own time: the workers left the arena being destroyed and
            /// joined the next one, yielding all the while (274,948
            /// sched_yield calls, 12 s of CPU in 2.2 s for a fit of 0.12 s on
            /// one thread, scalar_function_example --grid 64 under
            /// OMP_NUM_THREADS=2).
            tbb::task_arena& arena_of(int nb_threads)
            {
                static std::vector<tbb::task_arena> arenas = []
                {
                    std::vector<tbb::task_arena> all;
                    const int most = static_cast<int>(
                        std::max(1u, std::thread::hardware_concurrency()));
                    for (int count = 1; count <= most; ++count)
                    {
                        all.emplace_back(count);
                    }
                    return all;
                }();
                return arenas[static_cast<std::size_t>(
                    std::min<int>(nb_threads, static_cast<int>(arenas.size())) - 1)];
            }
        }  // namespace

        int parallel_threads()
        {
            return std::max(1, std::min(omp_get_max_threads(), pool_threads()));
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
            // One task per block, taken from a work-stealing pool whose idle
            // workers soon sleep: a worker that loses its core holds up only
            // the block it runs. With the 8 cores already busy with other
            // programs (load average 30 to 58), OpenMP loops under the
            // default wait policy spun at every barrier and took the cores
            // that the late threads needed: frame_field_example --cells 24
            // took 32 to 74 s with static partitioning and 47 to 67 s over
            // these blocks with dynamic scheduling, against 2.7 to 6.5 s here
            // (2.5 to 7.8 s on one thread); the 64³ Hessian fit 124 to 169
            // and 136 ms an iteration, against 6.5 to 14 ms here (7 to 28 ms
            // on one thread).
            const auto run_all = [&]
            {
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
            if (nb_threads < pool_threads())
            {
                // The caller's OpenMP limit is below the pool's. Under a
                // global_control limit alone, the pool's own arena keeps to it.
                arena_of(nb_threads).execute(run_all);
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
