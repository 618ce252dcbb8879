#pragma once

#include <omp.h>

#include <exception>
#include <vector>

#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// Runs body(index) for every index of [0, size) on the OpenMP threads,
        /// one contiguous range per thread, and returns when all are done.
        /// Bodies must write only what belongs to their index. A range stops
        /// at its first exception; the exception of the lowest index reaches
        /// the caller, the one a loop in index order would have thrown.
        template <typename Body>
        void for_each_index(index_t size, const Body& body)
        {
            // Below this, waking the team costs more than the loop.
            constexpr index_t parallel_size = 4096;
            const int nb_threads = size < parallel_size ? 1 : omp_get_max_threads();
            std::vector<std::exception_ptr> failures(static_cast<std::size_t>(nb_threads));
#pragma omp parallel num_threads(nb_threads)
            {
                const auto part = static_cast<std::size_t>(omp_get_thread_num());
                const auto nb_parts = static_cast<std::size_t>(omp_get_num_threads());
                const auto begin = static_cast<index_t>(size * part / nb_parts);
                const auto end = static_cast<index_t>(size * (part + 1) / nb_parts);
                try
                {
                    for (auto index = begin; index < end; index++)
                    {
                        body(index);
                    }
                }
                catch (...)
                {
                    failures[part] = std::current_exception();
                }
            }
            for (const auto& failure : failures)
            {
                if (failure)
                {
                    std::rethrow_exception(failure);
                }
            }
        }
    }  // namespace detail
}  // namespace orvel
