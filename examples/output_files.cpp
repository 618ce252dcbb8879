#include "examples/output_files.h"

#include <stdlib.h>
#include <cerrno>
#include <system_error>
#include <utility>

namespace orvel
{
    OutputFiles::OutputFiles(std::filesystem::path directory) : directory_{std::move(directory)}
    {
        std::filesystem::create_directories(directory_);
        // Inside the directory, so that moving a file in place is a rename
        // on one file system.
        auto pattern = (directory_ / ".partial-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::filesystem::filesystem_error{
                "cannot create a folder in", directory_,
                std::error_code{errno, std::generic_category()}};
        }
        staging_ = pattern;
    }

    OutputFiles::~OutputFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(staging_, ignored);
    }

    std::string OutputFiles::path(const std::string& name)
    {
        names_.push_back(name);
        return (staging_ / name).string();
    }

    void OutputFiles::commit()
    {
        for (const auto& name : names_)
        {
            std::filesystem::rename(staging_ / name, directory_ / name);
        }
        std::filesystem::remove_all(staging_);
    }
}  // namespace orvel
