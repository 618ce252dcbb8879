#pragma once

#include <sys/resource.h>

namespace orvel
{
    namespace test
    {
        /// CPU time of every thread of the process (user and system), in
        /// seconds: on a busy machine it tells the work done from the share
        /// of the cores obtained, and it shows threads that spin or yield.
        inline double process_cpu_seconds()
        {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const auto seconds = [](const timeval& time) {
                return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
            };
            return seconds(usage.ru_utime) + seconds(usage.ru_stime);
        }
    }  // namespace test
}  // namespace orvel
