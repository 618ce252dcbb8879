#include "platform/basic/available_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <absl/strings/ascii.h>
#include <absl/strings/str_split.h>
#include <absl/strings/string_view.h>
#include <absl/types/optional.h>

namespace orvel
{
    namespace
    {
        constexpr double unknown = std::numeric_limits<double>::infinity();

        /// The files of a cgroup hierarchy that give a group's limit and usage.
        struct CgroupFiles
        {
            const char* limit;
            const char* usage;
        };

        constexpr CgroupFiles cgroup_v2_files{"memory.max", "memory.current"};
        constexpr CgroupFiles cgroup_v1_files{"memory.limit_in_bytes", "memory.usage_in_bytes"};

        /// A mounted cgroup hierarchy: where it is mounted and which cgroup
        /// path its mount shows (not "/" when a container mounts its own
        /// group only).
        struct CgroupMount
        {
            std::filesystem::path mount_point;
            std::string root;
        };

        std::filesystem::path below(const std::string& root, absl::string_view absolute)
        {
            return std::filesystem::path{root} /
                   std::filesystem::path{std::string{absolute}}.relative_path();
        }

        /// The whole content of a file; nothing when it cannot be read.
        absl::optional<std::string> file_text(const std::filesystem::path& path)
        {
            std::ifstream file{path};
            std::ostringstream text;
            if (!(file && text << file.rdbuf()))
            {
                return absl::nullopt;
            }
            return text.str();
        }

        /// The decimal number a control-group file holds ("536870912\n");
        /// nothing for "max", another text or an unreadable file.
        absl::optional<double> file_number(const std::filesystem::path& path)
        {
            const auto text = file_text(path);
            if (!text)
            {
                return absl::nullopt;
            }
            const auto digits = absl::StripAsciiWhitespace(*text);
            std::uint64_t number{0};
            const auto end = digits.data() + digits.size();
            const auto result = std::from_chars(digits.data(), end, number);
            if (digits.empty() || result.ec != std::errc{} || result.ptr != end)
            {
                return absl::nullopt;
            }
            return static_cast<double>(number);
        }

        /// MemAvailable in bytes, else the free physical pages.
        double system_available_bytes(const std::string& root)
        {
            std::ifstream meminfo{below(root, "/proc/meminfo")};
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
            const long pages = sysconf(_SC_AVPHYS_PAGES);
            const long page_size = sysconf(_SC_PAGESIZE);
            return pages > 0 && page_size > 0
                       ? static_cast<double>(pages) * static_cast<double>(page_size)
                       : unknown;
        }

        /// What the address-space limit leaves beyond the mapped size.
        double address_space_left_bytes(const std::string& root)
        {
            rlimit limit{};
            if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            {
                return unknown;
            }
            std::ifstream statm{below(root, "/proc/self/statm")};
            double pages{0.};
            statm >> pages;
            const double mapped = statm ? pages * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.;
            return std::max(0., static_cast<double>(limit.rlim_cur) - mapped);
        }

        /// The mounts of the cgroup v2 hierarchy and of the v1 hierarchy that
        /// holds the memory controller, from /proc/self/mountinfo: "36 25 0:30
        /// <root> <mount point> <options> [optional fields] - <type> <source>
        /// <super options>".
        void find_cgroup_mounts(const std::string& root, absl::optional<CgroupMount>& v2,
                                absl::optional<CgroupMount>& v1)
        {
            std::ifstream mountinfo{below(root, "/proc/self/mountinfo")};
            std::string line;
            while (std::getline(mountinfo, line))
            {
                const std::vector<absl::string_view> fields = absl::StrSplit(line, ' ');
                const auto separator = std::find(fields.begin(), fields.end(), "-");
                if (fields.size() < 5 || fields.end() - separator < 4)
                {
                    continue;
                }
                const auto type = separator[1];
                const std::vector<absl::string_view> options = absl::StrSplit(separator[3], ',');
                auto* found = type == "cgroup2" ? &v2 : nullptr;
                if (type == "cgroup" &&
                    std::find(options.begin(), options.end(), "memory") != options.end())
                {
                    found = &v1;
                }
                if (found != nullptr && !*found)
                {
                    *found = CgroupMount{below(root, fields[4]), std::string{fields[3]}};
                }
            }
        }

        /// The least that the limits of a group and its ancestors up to the
        /// mount leave beyond their usage. `path` is the process's group as
        /// /proc/self/cgroup names it; a group whose limit is "max" or cannot
        /// be read limits nothing, and a limit whose usage cannot be read
        /// counts as unused.
        double cgroup_left_bytes(const CgroupMount& mount, absl::string_view path,
                                 const CgroupFiles& files)
        {
            // The mount shows the groups below its root only.
            if (mount.root != "/" &&
                (!absl::ConsumePrefix(&path, mount.root) || (!path.empty() && path.front() != '/')))
            {
                return unknown;
            }
            std::vector<std::filesystem::path> groups{mount.mount_point};
            for (const auto& part : std::filesystem::path{std::string{path}}.relative_path())
            {
                // ".." names a group outside the process's namespace, which
                // the mount does not show.
                if (part == "..")
                {
                    return unknown;
                }
                if (!part.empty() && part != ".")
                {
                    groups.push_back(groups.back() / part);
                }
            }
            double left = unknown;
            for (const auto& group : groups)
            {
                const auto limit = file_number(group / files.limit);
                if (limit)
                {
                    const auto usage = file_number(group / files.usage).value_or(0.);
                    left = std::min(left, std::max(0., *limit - usage));
                }
            }
            return left;
        }

        /// What the cgroup memory limits leave, from /proc/self/cgroup: the
        /// line "0::<path>" for cgroup v2, "<id>:<controllers>:<path>" with
        /// the controller "memory" for v1.
        double cgroups_left_bytes(const std::string& root)
        {
            absl::optional<CgroupMount> v2;
            absl::optional<CgroupMount> v1;
            find_cgroup_mounts(root, v2, v1);
            std::ifstream groups{below(root, "/proc/self/cgroup")};
            std::string line;
            double left = unknown;
            while (std::getline(groups, line))
            {
                const std::vector<absl::string_view> fields =
                    absl::StrSplit(line, absl::MaxSplits(':', 2));
                if (fields.size() != 3 || fields[2].empty() || fields[2].front() != '/')
                {
                    continue;
                }
                const std::vector<absl::string_view> controllers = absl::StrSplit(fields[1], ',');
                if (v2 && fields[0] == "0" && fields[1].empty())
                {
                    left = std::min(left, cgroup_left_bytes(*v2, fields[2], cgroup_v2_files));
                }
                else if (v1 && std::find(controllers.begin(), controllers.end(), "memory") !=
                                   controllers.end())
                {
                    left = std::min(left, cgroup_left_bytes(*v1, fields[2], cgroup_v1_files));
                }
            }
            return left;
        }
    }  // namespace

    double available_memory_bytes()
    {
        return detail::available_memory_bytes_below();
    }

    namespace detail
    {
        double available_memory_bytes_below(const std::string& root)
        {
            return std::min({system_available_bytes(root), address_space_left_bytes(root),
                             cgroups_left_bytes(root)});
        }
    }  // namespace detail
}  // namespace orvel
