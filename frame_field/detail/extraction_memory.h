#pragma once

namespace orvel
{
    namespace detail
    {
        /// Bytes of memory the process can still take: the system's available
        /// memory (MemAvailable of /proc/meminfo, else the free physical
        /// pages), and no more than what the address-space limit (ulimit -v)
        /// leaves. Infinity when none of these is known.
        double available_memory_bytes();

        /// Refuses an extraction whose results cannot fit: throws
        /// QuenmarException "<tag> The parameterization gives about <n>
        /// <found>, which need an estimated <bytes> bytes, more than the
        /// <available> bytes of memory available; compute it with a larger
        /// cell size" when nb_found * bytes_per_found is above `available`.
        void check_extraction_memory(double nb_found, double bytes_per_found, double available,
                                     const char* tag, const char* found);
    }  // namespace detail
}  // namespace orvel
