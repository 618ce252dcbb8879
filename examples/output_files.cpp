#include "examples/output_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/basic/file_place.h"
#include "platform/basic/printable_text.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/basic/regular_file.h"
#include "platform/basic/uuid.h"

// Layout of a private folder: "new" holds the files as they are written; its
// rename to "committed" is the commit point, after which the set is complete
// and on disk, and moving the files of "committed" into the directory
// finishes the commit, in the run itself or in the next one; "earlier" holds
// the files that a commit replaces, so that a failed move can be undone.
namespace orvel
{
    namespace
    {
        constexpr const char* private_prefix = ".partial-";
        constexpr const char* new_folder = "new";
        constexpr const char* committed_folder = "committed";
        constexpr const char* earlier_folder = "earlier";
        constexpr const char* probe_file = "probe";

        /// A file descriptor, closed with the object.
        class Descriptor
        {
        public:
            explicit Descriptor(int descriptor = -1) : descriptor_{descriptor} {}
            Descriptor(Descriptor&& other) noexcept
                : descriptor_{std::exchange(other.descriptor_, -1)}
            {
            }
            Descriptor& operator=(Descriptor&& other) noexcept
            {
                std::swap(descriptor_, other.descriptor_);
                return *this;
            }
            ~Descriptor()
            {
                if (descriptor_ >= 0)
                {
                    ::close(descriptor_);
                }
            }
            int get() const { return descriptor_; }
            bool valid() const { return descriptor_ >= 0; }
            /// Hands the descriptor over: it is no longer closed here.
            int release() { return std::exchange(descriptor_, -1); }

        private:
            int descriptor_;
        };

        /// Opens an entry of a folder without following a link.
        Descriptor open_in(int folder, const std::string& name, int flags)
        {
            return Descriptor{::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)};
        }

        Descriptor open_folder_in(int folder, const std::string& name)
        {
            return open_in(folder, name, O_RDONLY | O_DIRECTORY);
        }

        /// The names in a folder, "." and ".." left out.
        std::vector<std::string> folder_entries(int folder)
        {
            std::vector<std::string> names;
            auto listing = open_folder_in(folder, ".");
            DIR* stream = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
            if (stream == nullptr)
            {
                return names;
            }
            listing.release();  // now the stream's
            while (const auto* entry = ::readdir(stream))
            {
                const std::string name{entry->d_name};
                if (name != "." && name != "..")
                {
                    names.push_back(name);
                }
            }
            ::closedir(stream);
            return names;
        }

        /// Removes the entry and, for a folder, all it holds; links are
        /// removed, never followed. False when something stayed.
        bool remove_tree(int folder, const std::string& name)
        {
            if (::unlinkat(folder, name.c_str(), 0) == 0)
            {
                return true;
            }
            const auto inside = open_folder_in(folder, name);
            if (!inside.valid())
            {
                return false;
            }
            bool removed = true;
            for (const auto& entry : folder_entries(inside.get()))
            {
                removed = remove_tree(inside.get(), entry) && removed;
            }
            return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removed;
        }

        /// The folder lock of commits, released with the object.
        class FolderLock
        {
        public:
            explicit FolderLock(int folder) : folder_{folder}
            {
                while (::flock(folder_, LOCK_EX) != 0)
                {
                    if (errno != EINTR)
                    {
                        throw std::system_error{errno, std::generic_category()};
                    }
                }
            }
            ~FolderLock() { ::flock(folder_, LOCK_UN); }
            FolderLock(const FolderLock&) = delete;
            FolderLock& operator=(const FolderLock&) = delete;

        private:
            int folder_;
        };

        std::function<void(const std::string&)>& step_hook()
        {
            static std::function<void(const std::string&)> hook;
            return hook;
        }

        void step_done(const std::string& step)
        {
            if (step_hook())
            {
                step_hook()(step);
            }
        }

        std::string quoted(const std::filesystem::path& path)
        {
            return "\"" + printable_text(path.string()) + "\"";
        }
    }  // namespace

    bool is_plain_file_name(std::string_view name)
    {
        return !name.empty() && name != "." && name != ".." && name.size() <= max_file_name_bytes &&
               name.find_first_of(std::string_view{"/\0", 2}) == std::string_view::npos;
    }

    class OutputFiles::Impl
    {
    public:
        /// Serialises the commits of this process with the signal thread,
        /// which removes the private folders of the live objects.
        static std::mutex& mutex()
        {
            static std::mutex instance;
            return instance;
        }
        static std::vector<Impl*>& live()
        {
            static std::vector<Impl*> instance;
            return instance;
        }

        Impl(std::filesystem::path directory, std::vector<std::string> names)
            : directory_{std::move(directory)}, names_{std::move(names)}
        {
        }

        /// The checks and the private folder; after a failure the destructor
        /// removes what was made.
        void open()
        {
            for (auto name = names_.begin(); name != names_.end(); ++name)
            {
                if (!is_plain_file_name(*name) || std::find(names_.begin(), name, *name) != name)
                {
                    throw std::invalid_argument{"[OutputFiles] \"" + printable_text(*name) +
                                                "\" is not a new plain file name"};
                }
            }
            std::error_code created;
            std::filesystem::create_directories(directory_, created);
            folder_ = Descriptor{::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (created || !folder_.valid())
            {
                fail_on_folder("open", created ? created.value() : errno);
            }
            if (::faccessat(folder_.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            {
                fail_on_folder("write in", errno);
            }
            const auto lock = lock_folder();
            const std::lock_guard<std::mutex> guard{mutex()};
            recover();
            make_private_folder();
            for (const auto& name : names_)
            {
                // A stand-in for the new file, so that a refusal comes now.
                const auto probe = open_in(staging_.get(), probe_file, O_WRONLY | O_CREAT | O_EXCL);
                if (!probe.valid())
                {
                    fail_on_folder("write in", errno);
                }
                check_target(name, probe.get());
                ::unlinkat(staging_.get(), probe_file, 0);
            }
        }

        ~Impl()
        {
            const std::lock_guard<std::mutex> guard{mutex()};
            discard();
            auto& objects = live();
            objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
        }

        Impl(const Impl&) = delete;
        Impl& operator=(const Impl&) = delete;

        /// Removes the private folder unless it is gone or kept for the next
        /// run to finish a commit.
        void discard() noexcept
        {
            if (!staging_name_.empty() && !keep_staging_)
            {
                remove_tree(folder_.get(), staging_name_);
                staging_name_.clear();
            }
        }

        std::string staged_path(const std::string& name) const
        {
            if (std::find(names_.begin(), names_.end(), name) == names_.end())
            {
                throw std::invalid_argument{"[OutputFiles::write] \"" + printable_text(name) +
                                            "\" is not a file of the run"};
            }
            return staged_prefix() + name;
        }

        std::string in_user_terms(std::string text) const
        {
            const auto prefix = staged_prefix();
            const auto replacement = (directory_ / "").string();
            for (auto at = text.find(prefix); at != std::string::npos;
                 at = text.find(prefix, at + replacement.size()))
            {
                text.replace(at, prefix.size(), replacement);
            }
            return text;
        }

        void commit()
        {
            const auto lock = lock_folder();
            const std::lock_guard<std::mutex> guard{mutex()};
            recover();
            // 1. Every target checked and every new file in its place's
            // owner, group and mode and on disk, before anything moves.
            for (const auto& name : names_)
            {
                const auto file = open_in(new_.get(), name, O_RDONLY);
                if (!file.valid())
                {
                    fail_on_file(name, errno, "; it was not written");
                }
                check_target(name, file.get());
                if (::fsync(file.get()) != 0)
                {
                    fail_on_file(name, errno, "");
                }
            }
            if (::fsync(new_.get()) != 0 || ::mkdirat(staging_.get(), earlier_folder, 0700) != 0)
            {
                fail_on_folder("write in", errno);
            }
            step_done("targets checked");
            // 2. The commit point: from here on the next run finishes the
            // commit if this one is killed.
            if (::renameat(staging_.get(), new_folder, staging_.get(), committed_folder) != 0 ||
                ::fsync(staging_.get()) != 0)
            {
                fail_on_folder("write in", errno);
            }
            step_done("committed");
            // 3. Each earlier file set aside, then the new one moved in.
            move_in();
            // 4. The renames on disk, then the private folder is litter.
            ::fsync(folder_.get());
            step_done("folder synced");
            discard();
            step_done("private folder removed");
        }

        const std::filesystem::path& directory() const { return directory_; }
        const std::vector<std::string>& names() const { return names_; }

    private:
        struct Move
        {
            int from;
            int to;
            std::string name;
        };

        std::string staged_prefix() const
        {
            return "/proc/self/fd/" + std::to_string(new_.get()) + "/";
        }

        FolderLock lock_folder() const
        {
            try
            {
                return FolderLock{folder_.get()};
            }
            catch (const std::system_error& error)
            {
                fail_on_folder("lock", error.code().value());
            }
        }

        /// A folder of ours whose lock is held for our life, made while the
        /// folder lock is held, so that no other run's recover() takes it for
        /// a killed run's. The files are written through its descriptor: the
        /// path reaches it even if someone renames it or plants a link.
        void make_private_folder()
        {
            constexpr int nb_attempts = 16;
            for (int attempt = 0; attempt < nb_attempts && staging_name_.empty(); attempt++)
            {
                auto name = private_prefix + uuid{}.string().substr(0, 8);
                if (::mkdirat(folder_.get(), name.c_str(), 0700) == 0)
                {
                    staging_name_ = std::move(name);
                }
                else if (errno != EEXIST)
                {
                    fail_on_folder("write in", errno);
                }
            }
            if (staging_name_.empty())
            {
                fail_on_folder("write in", EEXIST);
            }
            live().push_back(this);
            staging_ = open_folder_in(folder_.get(), staging_name_);
            if (!staging_.valid() || ::flock(staging_.get(), LOCK_EX) != 0 ||
                ::mkdirat(staging_.get(), new_folder, 0700) != 0)
            {
                fail_on_folder("write in", errno);
            }
            new_ = open_folder_in(staging_.get(), new_folder);
            if (!new_.valid())
            {
                fail_on_folder("write in", errno);
            }
        }

        /// Under the folder lock: finishes the commit of each killed run that
        /// passed its commit point, and removes the private folders of killed
        /// runs. The lock of a live run's folder is held; another user's
        /// folder cannot be opened or removed: both are left alone.
        void recover()
        {
            for (const auto& name : folder_entries(folder_.get()))
            {
                if (name.rfind(private_prefix, 0) != 0 || name == staging_name_)
                {
                    continue;
                }
                const auto staging = open_folder_in(folder_.get(), name);
                if (!staging.valid() || ::flock(staging.get(), LOCK_EX | LOCK_NB) != 0)
                {
                    continue;
                }
                const auto committed = open_folder_in(staging.get(), committed_folder);
                if (committed.valid())
                {
                    finish_commit(committed.get());
                }
                remove_tree(folder_.get(), name);
            }
        }

        void finish_commit(int committed) const
        {
            const auto names = folder_entries(committed);
            for (const auto& name : names)
            {
                if (::renameat(committed, name.c_str(), folder_.get(), name.c_str()) != 0)
                {
                    fail_on_file(name, errno,
                                 "; it is the file of an interrupted commit, which cannot be "
                                 "finished until it can be replaced");
                }
            }
            if (!names.empty())
            {
                ::fsync(folder_.get());
                std::fprintf(stderr,
                             "%s: finished the commit of an interrupted run: %zu %s moved "
                             "into %s\n",
                             program_invocation_short_name, names.size(),
                             names.size() == 1 ? "file" : "files", quoted(directory_).c_str());
            }
        }

        /// Refuses a target that exists and is not a regular file or that
        /// the library's saves would not replace, and gives `file`, the new
        /// file or a stand-in, the target's owner, group and mode.
        void check_target(const std::string& name, int file) const
        {
            constexpr const char* operation = "OutputFiles";
            struct stat status;
            if (::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            {
                if (errno != ENOENT)
                {
                    fail_on_file(name, errno, "");
                }
                return;
            }
            const auto filename = (directory_ / name).string();
            require_regular_file(status, filename, operation, "replace");
            require_writable_in_place(folder_.get(), name.c_str(), filename, operation);
            take_place_of(file, status, filename, operation);
        }

        void move_in()
        {
            const auto committed = open_folder_in(staging_.get(), committed_folder);
            const auto earlier = open_folder_in(staging_.get(), earlier_folder);
            std::vector<Move> moves;
            moves.reserve(2 * names_.size());
            const auto move = [&](int from, int to, const std::string& name)
            {
                if (::renameat(from, name.c_str(), to, name.c_str()) != 0)
                {
                    const int error = errno;
                    undo(moves);
                    fail_on_file(name, error,
                                 keep_staging_ ? "; undoing the moves failed too: the next run "
                                                 "in this folder finishes the commit"
                                               : "; no file was changed");
                }
                moves.push_back({from, to, name});
            };
            if (!committed.valid() || !earlier.valid())
            {
                fail_on_folder("write in", errno);
            }
            for (const auto& name : names_)
            {
                struct stat status;
                if (::fstatat(folder_.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                {
                    move(folder_.get(), earlier.get(), name);
                    step_done("set aside " + name);
                }
                move(committed.get(), folder_.get(), name);
                step_done("moved in " + name);
            }
        }

        /// Moves back, in reverse, what was moved, and turns the commit point
        /// back; when that fails, the private folder is kept for the next run
        /// to finish the commit.
        void undo(const std::vector<Move>& moves)
        {
            bool undone = true;
            for (auto move = moves.rbegin(); move != moves.rend(); ++move)
            {
                undone =
                    ::renameat(move->to, move->name.c_str(), move->from, move->name.c_str()) == 0 &&
                    undone;
            }
            keep_staging_ = !undone || ::renameat(staging_.get(), committed_folder, staging_.get(),
                                                  new_folder) != 0;
        }

        [[noreturn]] void fail_on_folder(const char* action, int error) const
        {
            const auto folder = quoted(directory_);
            const auto reason = std::generic_category().message(error);
            throw QuenmarException{
                "[OutputFiles] Cannot ", action, " the folder ", folder, ": ", reason};
        }

        [[noreturn]] void fail_on_file(const std::string& name, int error,
                                       const char* details) const
        {
            throw write_failure(error, (directory_ / name).string(), "OutputFiles", details);
        }

        std::filesystem::path directory_;
        std::vector<std::string> names_;
        Descriptor folder_;
        /// Empty once removed.
        std::string staging_name_;
        Descriptor staging_;
        Descriptor new_;
        bool keep_staging_{false};
    };

    void exit_cleanly_on_interruption()
    {
        sigset_t signals;
        ::sigemptyset(&signals);
        ::sigaddset(&signals, SIGINT);
        ::sigaddset(&signals, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread{[signals]
                    {
                        int signal = 0;
                        while (::sigwait(&signals, &signal) != 0)
                        {
                        }
                        const std::lock_guard<std::mutex> guard{OutputFiles::Impl::mutex()};
                        for (auto* files : OutputFiles::Impl::live())
                        {
                            files->discard();
                        }
                        std::fprintf(stderr, "%s: stopped by %s; its temporary files are removed\n",
                                     program_invocation_short_name,
                                     signal == SIGINT ? "SIGINT" : "SIGTERM");
                        std::fflush(stderr);
                        ::_exit(128 + signal);
                    }}
            .detach();
    }

    OutputFiles::OutputFiles(std::filesystem::path directory, std::vector<std::string> names)
        : impl_{std::make_unique<Impl>(std::move(directory), std::move(names))}
    {
        impl_->open();
    }

    OutputFiles::~OutputFiles() = default;

    void OutputFiles::commit()
    {
        impl_->commit();
    }

    const std::filesystem::path& OutputFiles::directory() const
    {
        return impl_->directory();
    }

    const std::vector<std::string>& OutputFiles::names() const
    {
        return impl_->names();
    }

    void OutputFiles::set_step_hook(std::function<void(const std::string&)> hook)
    {
        step_hook() = std::move(hook);
    }

    std::string OutputFiles::staged_path(const std::string& name) const
    {
        return impl_->staged_path(name);
    }

    void OutputFiles::rethrow_in_user_terms(const std::exception& exception) const
    {
        throw QuenmarException{impl_->in_user_terms(exception.what())};
    }
}  // namespace orvel
