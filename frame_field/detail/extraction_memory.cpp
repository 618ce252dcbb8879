/*
 * Refuses an extraction before it is built when its estimated result size, the number of results
 * times the bytes each one holds, is above the memory available, and says so in a message.
 */
#include "frame_field/detail/extraction_memory.h"

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        void check_extraction_memory(double nb_found, double bytes_per_found, double available,
                                     const char* tag, const char* found)
        {
            const double needed = nb_found * bytes_per_found;
            // If the product is NaN, this comparison is false and nothing is thrown. If nb_found
            // is zero, needed is zero.
            if (needed > available)
            {
                throw QuenmarException{
                    tag,       " The parameterization gives about ",
                    nb_found,  " ",
                    found,     ", which need an estimated ",
                    needed,    " bytes, more than the ",
                    available, " bytes of memory available; compute it with a larger cell size"};
            }
        }
    }  // namespace detail
}  // namespace orvel
