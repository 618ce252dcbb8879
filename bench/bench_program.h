#pragma once

// What every benchmark program shares: the --help text, refusal of arguments
// it does not know, and a header line with the machine's state, so that each
// figure comes with the load and the thread settings it was taken under.

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace orvel
{
    namespace bench
    {
        /// Prints usage and exits 0 when an argument is --help or -h.
        inline void handle_help(int argc, char** argv, const char* usage)
        {
            for (int arg = 1; arg < argc; arg++)
            {
                if (std::strcmp(argv[arg], "--help") == 0 || std::strcmp(argv[arg], "-h") == 0)
                {
                    std::fputs(usage, stdout);
                    std::exit(0);
                }
            }
        }

        /// Prints "<program>: <message> (see --help)" on stderr and exits 2.
        [[noreturn]] inline void refuse(const char* program, const std::string& message)
        {
            std::fprintf(stderr, "%s: %s (see --help)\n", program, message.c_str());
            std::exit(2);
        }

        /// The whole of text as a decimal integer within [lowest, highest];
        /// refuses anything else.
        inline long parse_integer(const char* program, const char* what, const char* text,
                                  long lowest, long highest)
        {
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
            {
                refuse(program, std::string{"bad "} + what + " \"" + text +
                                    "\": expected a whole number from " + std::to_string(lowest) +
                                    " to " + std::to_string(highest));
            }
            return value;
        }

        /// The program's one optional argument, a whole number within
        /// [lowest, highest] (fallback when absent); refuses anything else.
        inline long optional_integer(int argc, char** argv, const char* program, const char* what,
                                     long fallback, long lowest, long highest)
        {
            if (argc > 2)
            {
                refuse(program, "takes at most one argument");
            }
            return argc > 1 ? parse_integer(program, what, argv[1], lowest, highest) : fallback;
        }

        /// Whether flag, the only argument the program takes, is given;
        /// refuses any other argument.
        inline bool flag_given(int argc, char** argv, const char* program, const char* flag)
        {
            bool given{false};
            for (int arg = 1; arg < argc; arg++)
            {
                if (std::strcmp(argv[arg], flag) != 0)
                {
                    refuse(program, std::string{"unknown argument "} + argv[arg]);
                }
                given = true;
            }
            return given;
        }

        /// One line: cores, the cores this process may run on, the load
        /// averages and every OMP_, GOMP_, KMP_ and TBB_ variable set.
        inline void print_environment()
        {
            cpu_set_t cpus;
            const int usable =
                sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
            double load[3] = {0., 0., 0.};
            const int nb_loads = getloadavg(load, 3);
            std::string variables;
            for (char** entry = environ; *entry != nullptr; entry++)
            {
                for (const char* prefix : {"OMP_", "GOMP_", "KMP_", "TBB_"})
                {
                    if (std::strncmp(*entry, prefix, std::strlen(prefix)) == 0)
                    {
                        variables += std::string{" "} + *entry;
                    }
                }
            }
            std::printf(
                "environment: %ld cores, %d usable, load average %.2f %.2f %.2f%s; "
                "OpenMP/TBB variables:%s\n",
                sysconf(_SC_NPROCESSORS_ONLN), usable, load[0], load[1], load[2],
                nb_loads == 3 ? "" : " (unknown)", variables.empty() ? " none" : variables.c_str());
            std::fflush(stdout);
        }
    }  // namespace bench
}  // namespace orvel
