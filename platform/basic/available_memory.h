#pragma once

#include <string>

#include "platform/basic/common.h"

namespace orvel
{
    /// Bytes of memory the process may still take: the least of the system's
    /// available memory (MemAvailable of /proc/meminfo, else the free physical
    /// pages), what the address-space limit (ulimit -v) leaves beyond the
    /// mapped size, and what the memory limit of the process's control group
    /// and of each of its ancestors leaves beyond their usage (cgroup v2
    /// memory.max less memory.current, or the v1 memory controller's
    /// memory.limit_in_bytes less memory.usage_in_bytes). Infinity when none
    /// of these is known. Containers and CI runners limit memory through the
    /// control group: past its limit the kernel kills the process, while
    /// allocations still succeed under overcommit.
    QUENMAR_BASIC_API double available_memory_bytes();

    namespace detail
    {
        /// available_memory_bytes() with the /proc and control-group files
        /// read below `root` ("/": the system's own), so that a directory
        /// laid out like them stands for the system.
        double available_memory_bytes_below(const std::string& root = "/");
    }  // namespace detail
}  // namespace orvel
