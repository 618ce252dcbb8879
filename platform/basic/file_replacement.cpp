#include "platform/basic/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/basic/file_place.h"
#include "platform/basic/filename.h"
#include "platform/basic/regular_file.h"
#include "platform/basic/uuid.h"

namespace orvel
{
    namespace
    {
        struct InjectedFailure
        {
            bool armed{false};
            FileReplacement::Step step{};
            int error{0};
        };

        // Per thread, so that a test's injection never reaches another thread's
        // writer.
        thread_local InjectedFailure injected_failure;

        /// True, with errno set, when a test made this step fail.
        bool injected(FileReplacement::Step step)
        {
            if (!injected_failure.armed || injected_failure.step != step)
            {
                return false;
            }
            errno = injected_failure.error;
            injected_failure.armed = false;
            return true;
        }

        /// The file that writing to `path` replaces: the end of its chain of
        /// symbolic links, or the path itself when it is no link (or a
        /// dangling one).
        std::string replaced_file(const std::string& path)
        {
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            {
                return path;
            }
            const std::unique_ptr<char, decltype(&std::free)> resolved{
                ::realpath(path.c_str(), nullptr), &std::free};
            return resolved ? std::string{resolved.get()} : path;
        }

        /// ".<8 hex digits>.tmp"
        constexpr std::size_t temporary_suffix_length = 13;

        /// The target's path with its name cut so that the name and the
        /// temporary suffix fit the longest name the folder takes.
        std::string temporary_stem(const std::string& target)
        {
            const auto slash = target.rfind('/');
            const auto name_start = slash == std::string::npos ? 0 : slash + 1;
            const auto folder = target.substr(0, name_start);
            const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
            const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
            const auto name_length = target.size() - name_start;
            if (name_length + temporary_suffix_length <= longest)
            {
                return target;
            }
            auto kept = longest > temporary_suffix_length ? longest - temporary_suffix_length : 0;
            // Cut before a character, not inside one: back over UTF-8
            // continuation bytes.
            while (kept > 0 &&
                   (static_cast<unsigned char>(target[name_start + kept]) & 0xC0) == 0x80)
            {
                kept--;
            }
            return target.substr(0, name_start + kept);
        }
    }  // namespace

    void FileReplacement::inject_failure(Step step, int error)
    {
        if (step == Step::chown)
        {
            detail::fail_next_owner_change(error);
            return;
        }
        injected_failure = InjectedFailure{true, step, error};
    }

    class FileReplacement::Impl
    {
    public:
        Impl(absl::string_view filename, absl::string_view operation)
            : filename_(filename),
              operation_(operation),
              target_(replaced_file(system_file_path(filename, operation)))
        {
            struct stat status;
            const bool exists = ::stat(target_.c_str(), &status) == 0;
            if (!exists && errno != ENOENT)
            {
                fail();  // "File name too long", "Not a directory", ...
            }
            if (exists)
            {
                require_regular_file(status, filename_, operation_, "write");
                require_writable_in_place(AT_FDCWD, target_.c_str(), filename_, operation_);
            }
            create_temporary();
            if (exists)
            {
                try
                {
                    take_place_of(descriptor_, status, filename_, operation_);
                }
                catch (...)
                {
                    discard();
                    throw;
                }
            }
        }

        Impl(const Impl&) = delete;
        Impl& operator=(const Impl&) = delete;

        ~Impl() { discard(); }

        void write(absl::string_view text)
        {
            while (!text.empty())
            {
                const auto written = injected(FileReplacement::Step::write)
                                         ? -1
                                         : ::write(descriptor_, text.data(), text.size());
                if (written < 0)
                {
                    if (errno == EINTR)
                    {
                        continue;
                    }
                    fail();
                }
                text.remove_prefix(static_cast<std::size_t>(written));
            }
        }

        void commit()
        {
            // On disk before the rename, so that after a crash the name holds
            // either the old file or the whole new one.
            if (injected(FileReplacement::Step::sync) || ::fsync(descriptor_) != 0)
            {
                fail();
            }
            const int descriptor = descriptor_;
            descriptor_ = -1;
            // close() releases the descriptor even when it reports an error
            // (a deferred write error on some file systems): never retried.
            const bool closed = ::close(descriptor) == 0;
            if (injected(FileReplacement::Step::close) || !closed)
            {
                fail();
            }
            if (injected(FileReplacement::Step::rename) ||
                ::rename(temporary_.c_str(), target_.c_str()) != 0)
            {
                fail();
            }
            temporary_.clear();
        }

    private:
        void create_temporary()
        {
            // O_EXCL never reuses an existing file; a random name makes a clash
            // with another writer unlikely, and a clash is simply retried.
            constexpr int nb_attempts = 16;
            const auto stem = temporary_stem(target_);
            for (int attempt = 0; attempt < nb_attempts; attempt++)
            {
                auto name = stem + "." + uuid{}.string().substr(0, 8) + ".tmp";
                if (injected(FileReplacement::Step::create))
                {
                    fail();
                }
                descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (descriptor_ >= 0)
                {
                    temporary_ = std::move(name);
                    return;
                }
                if (errno != EEXIST)
                {
                    fail();
                }
            }
            fail();
        }

        /// Closes and removes the temporary file, if any; errno is kept.
        void discard() noexcept
        {
            const int error = errno;
            if (descriptor_ >= 0)
            {
                ::close(descriptor_);
                descriptor_ = -1;
            }
            if (!temporary_.empty())
            {
                ::unlink(temporary_.c_str());
                temporary_.clear();
            }
            errno = error;
        }

        /// Removes the temporary file and throws the message of errno.
        [[noreturn]] void fail()
        {
            const int error = errno;
            discard();
            throw write_failure(error, filename_, operation_);
        }

        std::string filename_;
        std::string operation_;
        /// The path renamed over; symbolic links resolved.
        std::string target_;
        /// Empty once removed or renamed.
        std::string temporary_;
        int descriptor_{-1};
    };

    FileReplacement::FileReplacement(absl::string_view filename, absl::string_view operation)
        : impl_{std::make_unique<Impl>(filename, operation)}
    {
    }

    FileReplacement::~FileReplacement() = default;

    void FileReplacement::write(absl::string_view text)
    {
        impl_->write(text);
    }

    void FileReplacement::commit()
    {
        impl_->commit();
    }
}  // namespace orvel
