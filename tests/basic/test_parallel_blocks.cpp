#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "platform/basic/detail/parallel_blocks.h"
#include "tests/basic/openmp_threads.h"
#include "tests/basic/process_cpu_time.h"

namespace orvel
{
    namespace
    {
        using Index = std::int64_t;
        using test::OpenMPThreads;

        /// The most blocks that ran at the same time in a loop of 64 blocks
        /// of a millisecond each.
        int most_at_once()
        {
            std::atomic<int> running{0};
            std::atomic<int> most{0};
            detail::for_each_block(Index{64}, Index{1},
                                   [&](Index, Index, Index)
                                   {
                                       const auto now = ++running;
                                       auto seen = most.load();
                                       while (now > seen && !most.compare_exchange_weak(seen, now))
                                       {
                                       }
                                       std::this_thread::sleep_for(std::chrono::milliseconds{1});
                                       --running;
                                   });
            return most;
        }

        TEST(ParallelBlocks, every_index_runs_once_in_blocks_fixed_by_the_size)
        {
            struct Case
            {
                Index size;
                Index block_size;
            };
            for (const auto& loop : {Case{0, 4}, Case{1, 4}, Case{4, 4}, Case{5, 4},
                                     Case{10000, 256}, Case{10001, 4096}})
            {
                SCOPED_TRACE(loop.size);
                SCOPED_TRACE(loop.block_size);
                std::vector<int> runs(static_cast<std::size_t>(loop.size), 0);
                std::vector<Index> blocks(runs.size(), -1);
                detail::for_each_block(loop.size, loop.block_size,
                                       [&](Index block, Index begin, Index end)
                                       {
                                           EXPECT_EQ(begin, block * loop.block_size);
                                           EXPECT_EQ(end,
                                                     std::min(loop.size, begin + loop.block_size));
                                           for (auto index = begin; index < end; ++index)
                                           {
                                               ++runs[static_cast<std::size_t>(index)];
                                           }
                                       });
                EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; }));
                std::vector<Index> firsts;
                detail::block_results(loop.size, loop.block_size, firsts,
                                      [](Index begin, Index) { return begin; });
                ASSERT_EQ(static_cast<Index>(firsts.size()),
                          (loop.size + loop.block_size - 1) / loop.block_size);
                for (std::size_t block = 0; block < firsts.size(); ++block)
                {
                    EXPECT_EQ(firsts[block], static_cast<Index>(block) * loop.block_size);
                }
            }
        }

        // The exception of the lowest index reaches the caller, as from a
        // loop in index order, on any thread count.
        TEST(ParallelBlocks, the_exception_of_the_lowest_index_reaches_the_caller)
        {
            for (const int nb_threads : {1, 2, 3, 8})
            {
                SCOPED_TRACE(nb_threads);
                const OpenMPThreads threads{nb_threads};
                std::vector<char> ran(20000, 0);
                try
                {
                    detail::for_each_index(Index{20000}, Index{100},
                                           [&](Index index)
                                           {
                                               if (index == 750 || index == 5000 || index == 19999)
                                               {
                                                   throw std::runtime_error{std::to_string(index)};
                                               }
                                               ran[static_cast<std::size_t>(index)] = 1;
                                           });
                    ADD_FAILURE() << "nothing thrown";
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_STREQ(error.what(), "750");
                }
                // Every index before the first failure ran.
                EXPECT_TRUE(std::all_of(ran.begin(), ran.begin() + 750, [](char r) { return r; }));
            }
        }

        /// Wall and CPU seconds (user and system, all the process's threads)
        /// of 2000 loops of 16 blocks of a few microseconds each: the short
        /// loops of a solver's iterations, where idle workers that spin or
        /// yield between loops would cost the most.
        struct Seconds
        {
            double wall;
            double cpu;
        };

        Seconds short_loops()
        {
            std::vector<double> values(16 * 1024, 1.);
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = test::process_cpu_seconds();
            for (int loop = 0; loop < 2000; ++loop)
            {
                detail::for_each_block(Index{16}, Index{1},
                                       [&](Index block, Index, Index)
                                       {
                                           const auto first = values.begin() + block * 1024;
                                           for (auto value = first; value != first + 1024; ++value)
                                           {
                                               *value = std::sqrt(*value + 1.);
                                           }
                                       });
            }
            return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    test::process_cpu_seconds() - cpu_start};
        }

        enum class LimitKind
        {
            openmp,
            global_control,
            task_arena
        };

        /// run() under a limit of count threads, set as a caller sets it.
        template <typename Run>
        auto under_limit(LimitKind kind, int count, const Run& run)
        {
            switch (kind)
            {
                case LimitKind::openmp:
                {
                    const OpenMPThreads threads{count};
                    return run();
                }
                case LimitKind::global_control:
                {
                    const tbb::global_control limit{tbb::global_control::max_allowed_parallelism,
                                                    static_cast<std::size_t>(count)};
                    return run();
                }
                default:
                {
                    tbb::task_arena arena{count};
                    return arena.execute(run);
                }
            }
        }

        // The caller's limits, whichever way it set them, bound the threads
        // that a loop uses at once, and the CPU time of the process: no
        // worker outside the limit spins or yields between loops. CPU time
        // is bounded from above only, which other programs on the machine
        // can only make easier to meet.
        TEST(ParallelBlocks, the_callers_thread_limits_are_obeyed)
        {
            const int pool = tbb::this_task_arena::max_concurrency();
            const std::pair<LimitKind, const char*> kinds[] = {
                {LimitKind::openmp, "omp_set_num_threads"},
                {LimitKind::global_control, "tbb::global_control"},
                {LimitKind::task_arena, "tbb::task_arena"}};
            for (const auto& kind : kinds)
            {
                for (const int count : {1, 2, 3})
                {
                    SCOPED_TRACE(kind.second);
                    SCOPED_TRACE(count);
                    EXPECT_LE(under_limit(kind.first, count, most_at_once), count);
                    const auto seconds = under_limit(kind.first, count, short_loops);
                    EXPECT_LE(seconds.cpu, 1.3 * count * seconds.wall + 0.05)
                        << "wall " << seconds.wall << " s";
                }
            }
            // Reported as the thread count, up to the cores there are.
            const OpenMPThreads threads{2};
            EXPECT_EQ(detail::parallel_threads(), std::min(2, pool));
        }

        // A loop changes none of the caller's OpenMP settings.
        TEST(ParallelBlocks, the_callers_openmp_settings_are_unchanged)
        {
            for (const int nb_threads : {1, 3})
            {
                SCOPED_TRACE(nb_threads);
                const OpenMPThreads threads{nb_threads};
                const int dynamic = omp_get_dynamic();
                most_at_once();
                EXPECT_EQ(omp_get_max_threads(), nb_threads);
                EXPECT_EQ(omp_get_dynamic(), dynamic);
            }
        }
    }  // namespace
}  // namespace orvel
