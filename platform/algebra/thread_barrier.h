#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvel
{
    namespace detail
    {
        /// A barrier for the threads of one team that spins for a short while
        /// before it sleeps. The passes of an iteration take a fraction of a
        /// millisecond and threads reach its barriers within microseconds of
        /// each other, while waking a sleeping thread costs tens of
        /// microseconds; a thread that waits longer, as when the machine is
        /// shared, sleeps and leaves its core to others.
        class ThreadBarrier
        {
        public:
            explicit ThreadBarrier(int nb_threads) : nb_threads_(nb_threads) {}

            /// Returns once all `nb_threads` threads have called it.
            void wait();

        private:
            const int nb_threads_;
            std::atomic<int> nb_arrived_{0};
            std::atomic<unsigned> generation_{0};
            std::mutex mutex_;
            std::condition_variable passed_;
        };
    }  // namespace detail
}  // namespace orvel
