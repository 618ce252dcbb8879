#include "examples/output_files.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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
            // An earlier run's set, beside a file of the user's.
            OutputFiles earlier{directory_};
            write(earlier.path("a.vtu"), "earlier a");
            write(earlier.path("b.vtu"), "earlier b");
            earlier.commit();
            write((directory_ / "notes.txt").string(), "the user's");
        }
        void TearDown() override { fs::remove_all(directory_); }

        /// The directory holds what SetUp left, unchanged, and nothing else.
        void expect_as_set_up() const
        {
            EXPECT_EQ(listing(directory_),
                      (std::vector<std::string>{OutputFiles::lock_file_name, "a.vtu", "b.vtu",
                                                "notes.txt"}));
            EXPECT_EQ(content(directory_ / "a.vtu"), "earlier a");
            EXPECT_EQ(content(directory_ / "b.vtu"), "earlier b");
            EXPECT_EQ(content(directory_ / "notes.txt"), "the user's");
        }

        fs::path directory_;
    };

    TEST_F(OutputFilesTest, committed_files_replace_the_earlier_set_together)
    {
        OutputFiles files{directory_};
        write(files.path("a.vtu"), "new a");
        EXPECT_EQ(content(directory_ / "a.vtu"), "earlier a") << "nothing moves before commit";
        write(files.path("b.vtu"), "new b");
        files.commit();
        EXPECT_EQ(listing(directory_), (std::vector<std::string>{OutputFiles::lock_file_name,
                                                                 "a.vtu", "b.vtu", "notes.txt"}));
        EXPECT_EQ(content(directory_ / "a.vtu"), "new a");
        EXPECT_EQ(content(directory_ / "b.vtu"), "new b");
        EXPECT_EQ(content(directory_ / "notes.txt"), "the user's");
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
        expect_as_set_up();
    }

    TEST_F(OutputFilesTest, a_target_that_is_no_regular_file_is_refused_before_any_move)
    {
        const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> obstacles{
            {"directory", [](const fs::path& path) { fs::create_directory(path); }},
            {"symbolic link", [](const fs::path& path) { fs::create_symlink("a.vtu", path); }},
        };
        for (const auto& obstacle : obstacles)
        {
            SCOPED_TRACE(obstacle.first);
            const auto in_the_way = directory_ / "c.vtu";
            obstacle.second(in_the_way);
            {
                OutputFiles files{directory_};
                for (const auto* name : {"a.vtu", "b.vtu", "c.vtu"})
                {
                    write(files.path(name), "new");
                }
                EXPECT_THROW(files.commit(), fs::filesystem_error);
            }
            fs::remove(in_the_way);
            expect_as_set_up();
        }
    }

    TEST_F(OutputFilesTest, a_move_failing_within_a_commit_restores_the_earlier_set)
    {
        {
            OutputFiles files{directory_};
            write(files.path("a.vtu"), "new a");
            // Recorded but never written: its move fails after the earlier a
            // and b were set aside and the new a moved in.
            files.path("b.vtu");
            EXPECT_THROW(files.commit(), fs::filesystem_error);
        }
        expect_as_set_up();
    }

    TEST_F(OutputFilesTest, names_that_leave_the_directory_or_repeat_are_refused)
    {
        OutputFiles files{directory_};
        files.path("a.vtu");
        for (const auto* name : {"a.vtu", "../a.vtu", "sub/a.vtu", "", ".", ".."})
        {
            EXPECT_THROW(files.path(name), std::invalid_argument) << name;
        }
        EXPECT_THROW(files.path(std::string(max_file_name_bytes + 1, 'n')), std::invalid_argument);
        EXPECT_NO_THROW(files.path(std::string(max_file_name_bytes, 'n')));
    }

    // Two runs committing into one directory at once: without the lock the
    // renames interleave and leave some files of each.
    TEST_F(OutputFilesTest, concurrent_commits_leave_one_complete_set)
    {
        const std::vector<std::string> names{"a.vtu", "b.vtu", "c.vtu", "d.vtu", "e.vtu"};
        for (int round = 0; round < 40; round++)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            std::atomic<int> ready{0};
            const auto run = [&](const std::string& mark)
            {
                OutputFiles files{directory_};
                for (const auto& name : names)
                {
                    write(files.path(name), mark);
                }
                // Both commits start together.
                ready++;
                while (ready.load() < 2)
                {
                    std::this_thread::yield();
                }
                files.commit();
            };
            std::thread first{run, "first"};
            std::thread second{run, "second"};
            first.join();
            second.join();
            const auto mark = content(directory_ / names[0]);
            for (const auto& name : names)
            {
                EXPECT_EQ(content(directory_ / name), mark) << name;
            }
            EXPECT_EQ(listing(directory_).size(), names.size() + 2) << "lock, notes, the set";
        }
    }
}  // namespace
