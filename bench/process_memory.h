#pragma once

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
    } // namespace bench
} // namespace orvel
