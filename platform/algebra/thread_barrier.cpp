/*
 * Implements the team barrier's wait: the last of nb_threads_ arrivals resets the count and
 * advances a generation number that the others watch. The others first spin with a CPU pause for
 * about 100 µs, then sleep on a condition variable that the advance wakes.
 */
#include "platform/algebra/thread_barrier.h"

#include <chrono>
#include <thread>

namespace orvel
{
    namespace detail
    {
        namespace
        {
            using Clock = std::chrono::steady_clock;

            constexpr auto spin_time = std::chrono::microseconds{100};

            void pause()
            {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }  // namespace

        void ThreadBarrier::wait()
        {
            // This is read before arriving because, once this thread has counted itself, the last
            // thread may advance the generation at once, and a later read would then wait for the
            // next round.
            const auto generation = generation_.load(std::memory_order_acquire);
            if (nb_arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == nb_threads_)
            {
                // Reset before the release, so that a thread that has passed
                // counts itself in the next round.
                nb_arrived_.store(0, std::memory_order_relaxed);
                {
                    // Advancing under the mutex keeps a sleeper from testing passed and then
                    // missing the notification between its test and its sleep.
                    const std::lock_guard<std::mutex> lock{mutex_};
                    generation_.store(generation + 1, std::memory_order_release);
                }
                passed_.notify_all();
                return;
            }
            const auto passed = [this, generation]
            { return generation_.load(std::memory_order_acquire) != generation; };
            const auto deadline = Clock::now() + spin_time;
            for (unsigned spin = 1; !passed(); ++spin)
            {
                pause();
                if (spin % 64 == 0)
                {
                    if (Clock::now() > deadline)
                    {
                        std::unique_lock<std::mutex> lock{mutex_};
                        passed_.wait(lock, passed);
                        return;
                    }
                    // Lets a team member that shares this core run.
                    std::this_thread::yield();
                }
            }
        }
    }  // namespace detail
}  // namespace orvel
