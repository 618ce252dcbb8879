#include "examples/output_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using namespace orvel;
    namespace fs = std::filesystem;

    std::vector<std::string> listing(const fs::path& directory)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator{directory})
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string content(const fs::path& file)
    {
        std::ifstream stream{file};
        return std::string{std::istreambuf_iterator<char>{stream}, {}};
    }

    void write(const std::string& path, const std::string& text)
    {
        std::ofstream{path} << text;
    }

    class OutputFilesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            directory_ = fs::path{::testing::TempDir()} /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::remove_all(directory_);
            // An earlier run's set.
            OutputFiles earlier{directory_};
            write(earlier.path("a.vtu"), "earlier a");
            write(earlier.path("b.vtu"), "earlier b");
            earlier.commit();
        }
        void TearDown() override { fs::remove_all(directory_); }
        fs::path directory_;
    };

    TEST_F(OutputFilesTest, committed_files_replace_the_earlier_set_together)
    {
        OutputFiles files{directory_};
        write(files.path("a.vtu"), "new a");
        EXPECT_EQ(content(directory_ / "a.vtu"), "earlier a") << "nothing moves before commit";
        write(files.path("b.vtu"), "new b");
        files.commit();
        EXPECT_EQ(listing(directory_), (std::vector<std::string>{"a.vtu", "b.vtu"}));
        EXPECT_EQ(content(directory_ / "a.vtu"), "new a");
        EXPECT_EQ(content(directory_ / "b.vtu"), "new b");
        EXPECT_EQ(files.names(), (std::vector<std::string>{"a.vtu", "b.vtu"}));
    }

    TEST_F(OutputFilesTest, a_run_failing_midway_leaves_the_earlier_set_alone)
    {
        EXPECT_THROW(
            {
                OutputFiles files{directory_};
                write(files.path("a.vtu"), "new a");
                throw std::runtime_error{"a stage failed"};
            },
            std::runtime_error);
        EXPECT_EQ(listing(directory_), (std::vector<std::string>{"a.vtu", "b.vtu"}));
        EXPECT_EQ(content(directory_ / "a.vtu"), "earlier a");
        EXPECT_EQ(content(directory_ / "b.vtu"), "earlier b");
    }
}  // namespace
