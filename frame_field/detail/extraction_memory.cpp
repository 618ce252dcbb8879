#include "frame_field/detail/extraction_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            /// MemAvailable in bytes, or a negative number without it.
            double meminfo_available_bytes()
            {
                std::ifstream meminfo{"/proc/meminfo"};
                std::string name;
                double kibibytes{0.};
                std::string unit;
                while (meminfo >> name >> kibibytes >> unit)
                {
                    if (name == "MemAvailable:")
                    {
                        return kibibytes * 1024.;
                    }
                }
                return -1.;
            }

            /// Bytes of address space the process has mapped, or 0 unknown.
            double mapped_bytes()
            {
                std::ifstream statm{"/proc/self/statm"};
                double pages{0.};
                statm >> pages;
                return statm ? pages * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.;
            }
        }  // namespace

        double available_memory_bytes()
        {
            double available = meminfo_available_bytes();
            if (available < 0.)
            {
                const long pages = sysconf(_SC_AVPHYS_PAGES);
                const long page_size = sysconf(_SC_PAGESIZE);
                available = pages > 0 && page_size > 0
                                ? static_cast<double>(pages) * static_cast<double>(page_size)
                                : std::numeric_limits<double>::infinity();
            }
            rlimit limit{};
            if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            {
                available = std::min(
                    available, std::max(0., static_cast<double>(limit.rlim_cur) - mapped_bytes()));
            }
            return available;
        }

        void check_extraction_memory(double nb_found, double bytes_per_found, double available,
                                     const char* tag, const char* found)
        {
            const double needed = nb_found * bytes_per_found;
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
