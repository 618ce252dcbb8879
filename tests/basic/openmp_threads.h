#pragma once

#include <omp.h>

namespace orvel
{
    namespace test
    {
        /// The caller's own OpenMP thread count while it lives, set with
        /// omp_set_num_threads as an application sets it.
        class OpenMPThreads
        {
        public:
            explicit OpenMPThreads(int count) : previous_{omp_get_max_threads()}
            {
                omp_set_num_threads(count);
            }
            ~OpenMPThreads() { omp_set_num_threads(previous_); }
            OpenMPThreads(const OpenMPThreads&) = delete;
            OpenMPThreads& operator=(const OpenMPThreads&) = delete;

        private:
            int previous_;
        };
    }  // namespace test
}  // namespace orvel
