#pragma once

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace orvel
{
    namespace bench
    {
        /// A "VmRSS" or "VmHWM" line of /proc/self/status, in bytes.
        inline double status_bytes(const std::string& field)
        {
            std::ifstream status{"/proc/self/status"};
            std::string line;
            while (std::getline(status, line))
            {
                if (line.rfind(field + ":", 0) == 0)
                {
                    return std::strtod(line.c_str() + field.size() + 1, nullptr) * 1024.;
                }
            }
            return 0.;
        }

        /// Makes VmHWM restart from the current resident size and returns
        /// that size in bytes, the base of the next peak; NaN where the
        /// system refuses the reset (an older kernel, /proc read-only), since
        /// a peak over an unknown base is no figure.
        inline double reset_peak_memory()
        {
            std::ofstream{"/proc/self/clear_refs"} << "5";
            const double resident = status_bytes("VmRSS");
            // After a reset the peak is the resident size, give or take the
            // pages touched in between.
            return status_bytes("VmHWM") <= resident + 1048576. ? resident
                                                                 : std::nan("");
        }
    } // namespace bench
} // namespace orvel
