#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The files of one run of an example program, written so that the output
// directory never mixes two runs.
namespace orvel
{
    /// Files are written in a fresh folder inside the directory; commit()
    /// then moves them in place together, replacing those of an earlier run.
    /// Until then (a failed stage, an exception, a destruction without
    /// commit) the directory keeps the earlier run's files as they were, and
    /// the fresh folder is removed.
    class OutputFiles
    {
    public:
        /// Creates the directory (and its parents) and the fresh folder;
        /// throws std::filesystem::filesystem_error when it cannot.
        explicit OutputFiles(std::filesystem::path directory);
        ~OutputFiles();
        OutputFiles(const OutputFiles&) = delete;
        OutputFiles& operator=(const OutputFiles&) = delete;

        /// Where to write the file `name` (a plain file name); the name is
        /// recorded in call order.
        std::string path(const std::string& name);

        /// Moves every recorded file into the directory and removes the fresh
        /// folder. Throws std::filesystem::filesystem_error when a move fails.
        void commit();

        const std::filesystem::path& directory() const { return directory_; }
        const std::vector<std::string>& names() const { return names_; }

    private:
        std::filesystem::path directory_;
        std::filesystem::path staging_;
        std::vector<std::string> names_;
    };
}  // namespace orvel
