#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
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

    /// Makes SIGINT and SIGTERM end the program cleanly. Blocks them in the
    /// calling thread, and so in every thread it starts later: call it first
    /// in main, before any thread starts. A thread then waits for them; on
    /// one it waits for a commit in progress to end, removes the private
    /// folder of every OutputFiles alive, prints one line on standard error
    /// and ends the process with status 128 + the signal number.
    void exit_cleanly_on_interruption();

    /// The files of a run are written in a private folder ".partial-XXXXXX"
    /// inside the directory, then commit() moves them in together, replacing
    /// the files of the same names. What holds:
    /// - the directory is checked when the object is made, before the run's
    ///   work: it exists or can be made, the process may write in it and
    ///   lock it, and each existing file of the run's names is a regular
    ///   file (no directory, device or symbolic link) that commit() may
    ///   replace as the library's saves would (see take_place_of);
    /// - until commit() reaches its commit point, whatever happens (a failed
    ///   stage, an exception, SIGKILL, SIGINT or SIGTERM) the directory keeps
    ///   the earlier files as they were. From the commit point on, the new
    ///   set is complete and on disk in the private folder: a commit that is
    ///   killed is finished by the next OutputFiles made on that directory
    ///   (which says so in one line on standard error), so the directory
    ///   holds the complete earlier set or, at the latest after that next
    ///   run, the complete new set;
    /// - a replaced file keeps its owner, group and permission bits; a file
    ///   that the process could not write in place (read-only), or whose
    ///   owner and group it may not give (another user's file, when not
    ///   root), is refused with its name, before anything moves;
    /// - nothing in the directory is reached through a symbolic link: entries
    ///   are opened relative to the directory without following links, and
    ///   commits take turns through an advisory lock (flock) on the directory
    ///   itself, so no lock file is needed. Two runs committing at once thus
    ///   leave the complete set of the one that commits last;
    /// - each run holds a lock on its private folder for its life: private
    ///   folders whose lock is free are those of killed runs, which the next
    ///   run removes (those another user's it cannot, it leaves);
    /// - nothing else in the directory is touched: neither the directory
    ///   itself nor files of other names.
    /// Failures throw QuenmarException naming the directory or the file in
    /// it as the user gave it, never the private folder.
    class OutputFiles
    {
    public:
        /// Checks the directory (creating it and its parents when missing)
        /// for a run that writes the files `names`, finishes or removes what
        /// killed runs left, and makes the private folder. Throws
        /// std::invalid_argument when a name is not a plain file name or is
        /// repeated, QuenmarException when the directory or a file in it
        /// fails a check.
        OutputFiles(std::filesystem::path directory, std::vector<std::string> names);
        ~OutputFiles();
        OutputFiles(const OutputFiles&) = delete;
        OutputFiles& operator=(const OutputFiles&) = delete;

        /// Writes the file `name`, one of names(), by calling `writer` with
        /// the path to write. An exception from the writer comes out as a
        /// std::runtime_error whose message names the file in the directory.
        template <typename Writer>
        void write(const std::string& name, const Writer& writer)
        {
            const auto path = staged_path(name);
            try
            {
                writer(path);
            }
            catch (const std::exception& exception)
            {
                rethrow_in_user_terms(exception);
            }
        }

        /// Moves every file of names(), all written, into the directory and
        /// removes the private folder. Checks every target again first, and
        /// throws QuenmarException, the directory as it was, when one fails
        /// or a move fails (the moves done are undone). In the rare case that
        /// undoing fails too, the message says so and the next run finishes
        /// the commit.
        void commit();

        const std::filesystem::path& directory() const;
        const std::vector<std::string>& names() const;

        /// For tests: `hook` is called with the name of each step of a
        /// commit once it is done ("targets checked", "committed", then
        /// "set aside NAME" and "moved in NAME" per file, "folder synced",
        /// "private folder removed"); an empty function removes it.
        static void set_step_hook(std::function<void(const std::string&)> hook);

    private:
        // Removes the private folders of the live objects.
        friend void exit_cleanly_on_interruption();

        std::string staged_path(const std::string& name) const;
        [[noreturn]] void rethrow_in_user_terms(const std::exception& exception) const;

        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel
