#pragma once

namespace orvel
{
    namespace detail
    {
        /// Refuses an extraction whose results cannot fit: throws
        /// QuenmarException "<tag> The parameterization gives about <n>
        /// <found>, which need an estimated <bytes> bytes, more than the
        /// <available> bytes of memory available; compute it with a larger
        /// cell size" when nb_found * bytes_per_found is above `available`.
        void check_extraction_memory(double nb_found, double bytes_per_found, double available,
                                     const char* tag, const char* found);
    }  // namespace detail
}  // namespace orvel
