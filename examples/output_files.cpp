#include "examples/output_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orvel
{
    namespace
    {
        namespace fs = std::filesystem;

        // Inside the fresh folder: the new files as they are written, and
        // the earlier files while a commit sets them aside.
        constexpr const char* new_folder = "new";
        constexpr const char* earlier_folder = "earlier";

        fs::filesystem_error error_from_errno(const char* what, const fs::path& path)
        {
            return fs::filesystem_error{what, path,
                                        std::error_code{errno, std::generic_category()}};
        }

        /// An exclusive advisory lock on a file, held while it lives.
        class FileLock
        {
        public:
            explicit FileLock(const fs::path& file)
                : descriptor_{::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)}
            {
                if (descriptor_ < 0)
                {
                    throw error_from_errno("cannot open the lock file", file);
                }
                while (::flock(descriptor_, LOCK_EX) != 0)
                {
                    if (errno != EINTR)
                    {
                        const auto error = error_from_errno("cannot lock", file);
                        ::close(descriptor_);
                        throw error;
                    }
                }
            }
            // Closing the descriptor releases the lock.
            ~FileLock() { ::close(descriptor_); }
            FileLock(const FileLock&) = delete;
            FileLock& operator=(const FileLock&) = delete;

        private:
            int descriptor_;
        };
    }  // namespace

    bool is_plain_file_name(std::string_view name)
    {
        return !name.empty() && name != "." && name != ".." && name.size() <= max_file_name_bytes &&
               name.find_first_of(std::string_view{"/\0", 2}) == std::string_view::npos;
    }

    OutputFiles::OutputFiles(fs::path directory) : directory_{std::move(directory)}
    {
        fs::create_directories(directory_);
        // Inside the directory, so that moving a file in place is a rename
        // on one file system.
        auto pattern = (directory_ / ".partial-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw error_from_errno("cannot create a folder in", directory_);
        }
        staging_ = pattern;
        fs::create_directory(staging_ / new_folder);
    }

    OutputFiles::~OutputFiles()
    {
        if (!keep_staging_)
        {
            std::error_code ignored;
            fs::remove_all(staging_, ignored);
        }
    }

    std::string OutputFiles::path(const std::string& name)
    {
        if (!is_plain_file_name(name) ||
            std::find(names_.begin(), names_.end(), name) != names_.end())
        {
            throw std::invalid_argument{"[OutputFiles::path] \"" + name +
                                        "\" is not a new plain file name"};
        }
        names_.push_back(name);
        return (staging_ / new_folder / name).string();
    }

    void OutputFiles::commit()
    {
        const FileLock lock{directory_ / lock_file_name};
        // 1. Refuse before moving anything when a target is in the way.
        for (const auto& name : names_)
        {
            const auto status = fs::symlink_status(directory_ / name);
            if (fs::exists(status) && !fs::is_regular_file(status))
            {
                throw fs::filesystem_error{
                    "cannot replace what is not a regular file (no file was moved)",
                    directory_ / name,
                    std::make_error_code(fs::is_directory(status) ? std::errc::is_a_directory
                                                                  : std::errc::file_exists)};
            }
        }
        // 2. Move the earlier files aside, then the new ones in; on any
        // failure move back, in reverse, what was moved. Reserved, so that
        // recording a move never throws after the move itself.
        const auto earlier = staging_ / earlier_folder;
        std::vector<std::pair<fs::path, fs::path>> moves;
        moves.reserve(2 * names_.size());
        try
        {
            fs::create_directory(earlier);
            for (const auto& name : names_)
            {
                if (fs::exists(fs::symlink_status(directory_ / name)))
                {
                    fs::rename(directory_ / name, earlier / name);
                    moves.emplace_back(directory_ / name, earlier / name);
                }
            }
            for (const auto& name : names_)
            {
                fs::rename(staging_ / new_folder / name, directory_ / name);
                moves.emplace_back(staging_ / new_folder / name, directory_ / name);
            }
        }
        catch (...)
        {
            bool restored = true;
            for (auto move = moves.rbegin(); move != moves.rend(); ++move)
            {
                std::error_code code;
                fs::rename(move->second, move->first, code);
                restored = restored && !code;
            }
            if (!restored)
            {
                keep_staging_ = true;
                std::throw_with_nested(fs::filesystem_error{
                    "a commit failed, and moving the earlier files back failed too; they are in",
                    earlier, std::make_error_code(std::errc::io_error)});
            }
            throw;
        }
        // The new files are in place: a folder left behind is only litter,
        // which the destructor tries again to remove.
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
}  // namespace orvel
