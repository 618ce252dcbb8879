#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh directory per test, so that tests run in parallel never share files
// and a test can see every file that a writer left behind.
namespace orvel
{
    namespace test
    {
        /// Content that a failed writer must leave byte for byte: a NUL, CR LF
        /// and a byte of invalid UTF-8 change under a C-string or text-mode copy.
        inline const std::string precious_content{"precious\0content\r\n\xff kept\n", 25};

        class ScratchDirectory
        {
        public:
            ScratchDirectory()
            {
                std::string pattern = ::testing::TempDir() + "orvel_scratch_XXXXXX";
                if (::mkdtemp(pattern.data()) == nullptr)
                {
                    ADD_FAILURE() << "mkdtemp failed for " << pattern;
                }
                path_ = pattern;
            }
            ScratchDirectory(const ScratchDirectory&) = delete;
            ScratchDirectory& operator=(const ScratchDirectory&) = delete;
            ~ScratchDirectory()
            {
                std::error_code ignored;
                std::filesystem::remove_all(path_, ignored);
            }

            /// The path of a file in the directory.
            std::string path(const std::string& name) const { return path_ + "/" + name; }

            /// The names of the files in the directory, sorted.
            std::vector<std::string> entries() const
            {
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator{path_})
                {
                    names.push_back(entry.path().filename().string());
                }
                std::sort(names.begin(), names.end());
                return names;
            }

            void write(const std::string& name, const std::string& content) const
            {
                std::ofstream file{path(name), std::ios::binary};
                file << content;
                ASSERT_TRUE(file) << name;
            }

            std::string read(const std::string& name) const
            {
                std::ifstream file{path(name), std::ios::binary};
                return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
            }

        private:
            std::string path_;
        };
    }  // namespace test
}  // namespace orvel
