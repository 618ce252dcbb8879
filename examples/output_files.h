#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The files of one run of an example program, moved into the output
// directory together.
namespace orvel
{
    /// The longest file name Linux file systems take, in bytes.
    inline constexpr std::size_t max_file_name_bytes = 255;

    /// Whether `name` names a file directly in a directory: not empty, "."
    /// or "..", free of "/" and NUL, at most max_file_name_bytes long.
    bool is_plain_file_name(std::string_view name);

    /// Files are written in a fresh folder inside the directory
    /// (".partial-XXXXXX"); commit() then moves them in place, replacing the
    /// files of the same names. What holds:
    /// - until commit() succeeds (a failed stage, an exception, a destruction
    ///   without commit) the directory keeps the earlier files as they were,
    ///   and the destructor removes the fresh folder;
    /// - commit() checks every target first: when one exists and is not a
    ///   regular file (a directory, a symbolic link) it refuses before moving
    ///   anything. It then moves the earlier files of those names aside into
    ///   the fresh folder and the new ones in; when a move fails it moves back
    ///   what it moved, so that the earlier files stand as they were;
    /// - commits into one directory take turns: each holds an advisory lock
    ///   (flock) on the file ".vessari_example_output.lock", created in the
    ///   directory and left there. Two runs committing at once thus leave the
    ///   complete set of the one that commits last. A program that ignores
    ///   the lock, or a look at the directory during a commit, can still see
    ///   files of both;
    /// - nothing else in the directory is touched: neither the directory
    ///   itself nor files of other names (an earlier run's file that this run
    ///   does not write, the user's own files).
    class OutputFiles
    {
    public:
        /// Name of the lock file that commit() leaves in the directory.
        static constexpr const char* lock_file_name = ".vessari_example_output.lock";

        /// Creates the directory (and its parents) and the fresh folder;
        /// throws std::filesystem::filesystem_error when it cannot.
        explicit OutputFiles(std::filesystem::path directory);
        ~OutputFiles();
        OutputFiles(const OutputFiles&) = delete;
        OutputFiles& operator=(const OutputFiles&) = delete;

        /// Where to write the file `name`; the name is recorded in call
        /// order. Throws std::invalid_argument when the name is not a plain
        /// file name or was recorded before.
        std::string path(const std::string& name);

        /// Moves every recorded file into the directory and removes the fresh
        /// folder. Throws std::filesystem::filesystem_error, the directory as
        /// it was, when a target is not a regular file or a move fails. In the
        /// rare case that moving back fails too, the fresh folder is kept and
        /// the message says where the earlier files are.
        void commit();

        const std::filesystem::path& directory() const { return directory_; }
        const std::vector<std::string>& names() const { return names_; }

    private:
        std::filesystem::path directory_;
        std::filesystem::path staging_;
        std::vector<std::string> names_;
        bool keep_staging_{false};
    };
}  // namespace orvel
