#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/basic/logger.h"

// What every reader fuzzer does around its check: report a failed check and
// abort, and hand the bytes to the reader as a file.
namespace orvel
{
    namespace fuzz
    {
        [[noreturn]] inline void fail(const char* check, const std::string& what)
        {
            std::fprintf(stderr, "%s: %s\n", check, what.c_str());
            std::abort();
        }

        /// A file name of this process, memory-backed when possible: on ext4,
        /// rewriting a truncated file flushes it to disk at every close.
        inline std::string scratch_path(const std::string& name)
        {
            static const std::string stem =
                std::string{::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp"} + "/orvel_fuzz_"
                + std::to_string(::getpid()) + "_";
            return stem + name;
        }

        /// Writes the bytes to the file, with the logger silenced.
        inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size)
        {
            static const bool quiet = []
            {
                Logger::set_level(Logger::Level::off);
                return true;
            }();
            (void)quiet;
            std::ofstream file{path, std::ios::binary | std::ios::trunc};
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
    } // namespace fuzz
} // namespace orvel
