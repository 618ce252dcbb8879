/*
 * Checks the available-memory calculation against fake systems. Each case lays out proc and sys
 * files in its own scratch directory. The test expects detail::available_memory_bytes_below, given
 * that directory, to return the smallest of the system's MemAvailable and each memory limit less
 * usage found along the process's control-group path, compared in mebibytes. A second test reads
 * the real machine.
 */
#include "platform/basic/available_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/basic/scratch_directory.h"

namespace orvel
{
    namespace
    {
        constexpr double mebibyte = 1024. * 1024.;

        /// A system laid out below a directory: its files (a name ending in
        /// "/" is a directory) and the memory it leaves.
        struct FakeSystem
        {
            const char* name;
            std::vector<std::pair<std::string, std::string>> files;
            double expected_mebibytes;
        };

        // A MemAvailable of 8388608 kB is 8192 MiB, the answer whenever no group limit applies.
        const std::string meminfo{"MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n"};
        // cgroup2 is mounted at /sys/fs/cgroup from root /, so group /job lives in
        // sys/fs/cgroup/job.
        const std::string v2_mount{
            "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "30 25 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n"};
        const std::string v1_mount{
            "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "31 25 0:27 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n"
            "32 25 0:28 / /sys/fs/cgroup/memory rw master:9 - cgroup cgroup rw,memory\n"};

        TEST(AvailableMemory, LeastOfTheSystemAndTheControlGroups)
        {
            // Worked cases. v2 limited is 512 MiB less 100 used, giving 412. In the parent case,
            // ci leaves 1024 - 900 = 124 and job leaves 512 - 50 = 462, so the result is 124. The
            // container mount maps /docker/abc to the mount point itself, giving 256 - 0. v1 uses
            // the memory hierarchy, 256 - 64 = 192, not the cpu file's 1 MiB. With no cgroup
            // mount, an unreadable limit or "max", the system's 8192 stands. Unreadable usage
            // leaves the limit alone, 512, and a 100 MiB MemAvailable beats 512.
            const std::vector<FakeSystem> systems{
                {"v2 limited",
                 {{"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max", "536870912\n"},
                  {"sys/fs/cgroup/job/memory.current", "104857600\n"}},
                 412},
                {"v2 without a limit",
                 {{"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max", "max\n"},
                  {"sys/fs/cgroup/job/memory.current", "104857600\n"}},
                 8192},
                {"v2 parent's limit tighter",
                 {{"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/ci/job\n"},
                  {"sys/fs/cgroup/ci/memory.max", "1073741824\n"},
                  {"sys/fs/cgroup/ci/memory.current", "943718400\n"},
                  {"sys/fs/cgroup/ci/job/memory.max", "536870912\n"},
                  {"sys/fs/cgroup/ci/job/memory.current", "52428800\n"}},
                 124},
                {"v2 mounted at the container's own group",
                 {{"proc/self/mountinfo",
                   "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
                  {"proc/self/cgroup", "0::/docker/abc\n"},
                  {"sys/fs/cgroup/memory.max", "268435456\n"},
                  {"sys/fs/cgroup/memory.current", "0\n"}},
                 256},
                {"v1 memory controller",
                 {{"proc/self/mountinfo", v1_mount},
                  {"proc/self/cgroup", "5:cpu,cpuacct:/other\n4:memory:/docker/abc\n0::/\n"},
                  {"sys/fs/cgroup/cpu/other/memory.limit_in_bytes", "1048576\n"},
                  {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "268435456\n"},
                  {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "67108864\n"}},
                 192},
                {"none mounted",
                 {{"proc/self/mountinfo", "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n"},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max", "536870912\n"}},
                 8192},
                {"limit unreadable",
                 {{"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max/", ""},
                  {"sys/fs/cgroup/job/memory.current", "104857600\n"}},
                 8192},
                {"usage unreadable: the limit alone",
                 {{"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max", "536870912\n"},
                  {"sys/fs/cgroup/job/memory.current", "a lot\n"}},
                 512},
                {"system tighter than the group",
                 {{"proc/meminfo", "MemAvailable: 102400 kB\n"},
                  {"proc/self/mountinfo", v2_mount},
                  {"proc/self/cgroup", "0::/job\n"},
                  {"sys/fs/cgroup/job/memory.max", "536870912\n"}},
                 100},
            };
            for (const auto& system : systems)
            {
                SCOPED_TRACE(system.name);
                const test::ScratchDirectory root;
                // proc must exist before meminfo is written; the loop only creates the parents of
                // each listed file.
                std::filesystem::create_directories(root.path("proc/self"));
                // Written before the case's files, so a case listing proc/meminfo replaces it.
                root.write("proc/meminfo", meminfo);
                for (const auto& [name, content] : system.files)
                {
                    std::filesystem::create_directories(
                        std::filesystem::path{root.path(name)}.parent_path());
                    // A name ending in "/" leaves only a directory of that name, which is how
                    // memory.max is made unreadable as a file.
                    if (name.back() != '/')
                    {
                        root.write(name, content);
                    }
                }
                // root.path("") is the scratch directory with a trailing /, the prefix under which
                // the fake proc and sys trees are laid out.
                EXPECT_EQ(detail::available_memory_bytes_below(root.path("")) / mebibyte,
                          system.expected_mebibytes);
            }
        }

        TEST(AvailableMemory, TheSystemsOwnIsPositive)
        {
            // Reads the real machine, so only the sign can be checked.
            EXPECT_GT(available_memory_bytes(), 0.);
        }
    }  // namespace
}  // namespace orvel
