#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/basic/file_replacement.h"
#include "tests/basic/failure_message.h"
#include "tests/basic/scratch_directory.h"

namespace orvel
{
    namespace
    {
        using Step = FileReplacement::Step;
        using test::failure_message;
        const std::string& old_content = test::precious_content;

        /// Writes the text over the file in two pieces, as the writers do.
        void replace(const std::string& path, const std::string& text)
        {
            FileReplacement file{path, "test::replace"};
            file.write(text.substr(0, text.size() / 2));
            file.write(text.substr(text.size() / 2));
            file.commit();
        }

        std::string expected_failure(const std::string& path, const std::string& reason)
        {
            return "[test::replace] Cannot write file \"" + path + "\": " + reason;
        }
    }  // namespace

    TEST(FileReplacement, ReplacesOrCreatesTheFileAndLeavesNothingElse)
    {
        const test::ScratchDirectory directory;
        directory.write("old.txt", old_content);
        replace(directory.path("old.txt"), "new content");
        replace(directory.path("new.txt"), std::string(3 << 20, 'x'));
        EXPECT_EQ(directory.read("old.txt"), "new content");
        EXPECT_EQ(directory.read("new.txt"), std::string(3 << 20, 'x'));
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"new.txt", "old.txt"}));
    }

    TEST(FileReplacement, FailureAtAnyStepKeepsTheOldFileAndRemovesTheTemporary)
    {
        struct Case
        {
            FileReplacement::Step step;
            int error;
            const char* reason;
        };
        for (const auto& c : {Case{FileReplacement::Step::create, EACCES, "Permission denied"},
                              Case{FileReplacement::Step::write, ENOSPC, "No space left on device"},
                              Case{FileReplacement::Step::write, EFBIG, "File too large"},
                              Case{FileReplacement::Step::sync, EIO, "Input/output error"},
                              Case{FileReplacement::Step::close, EDQUOT, "Disk quota exceeded"},
                              Case{FileReplacement::Step::rename, EACCES, "Permission denied"}})
        {
            SCOPED_TRACE(static_cast<int>(c.step));
            SCOPED_TRACE(c.reason);
            const test::ScratchDirectory directory;
            directory.write("data.csv", old_content);
            const auto path = directory.path("data.csv");
            FileReplacement::inject_failure(c.step, c.error);
            EXPECT_EQ(failure_message([&] { replace(path, "new content"); }),
                      expected_failure(path, c.reason));
            EXPECT_EQ(directory.read("data.csv"), old_content);
            EXPECT_EQ(directory.entries(), std::vector<std::string>{"data.csv"});
        }
    }

    TEST(FileReplacement, AbandonedReplacementKeepsTheOldFile)
    {
        const test::ScratchDirectory directory;
        directory.write("data.csv", old_content);
        {
            FileReplacement file{directory.path("data.csv"), "test::replace"};
            file.write("half of the new");
        }
        EXPECT_EQ(directory.read("data.csv"), old_content);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"data.csv"});
    }

    TEST(FileReplacement, RealFailuresGiveTheSystemReason)
    {
        const test::ScratchDirectory directory;
        const auto missing = directory.path("no_such_directory/data.csv");
        EXPECT_EQ(failure_message([&] { replace(missing, "x"); }),
                  expected_failure(missing, "No such file or directory"));
        // Never renamed over: a directory, or a device (as root this would
        // replace the device node).
        ASSERT_EQ(::mkdir(directory.path("inside").c_str(), 0777), 0);
        for (const auto& path : {directory.path("inside"), std::string{"/dev/null"}})
        {
            EXPECT_EQ(failure_message([&] { replace(path, "x"); }),
                      expected_failure(path, "it exists and is not a regular file"));
        }
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"inside"});
    }

    TEST(FileReplacement, WriteBeyondTheFileSizeLimitKeepsTheOldFile)
    {
        // A real write failure without root or mounts: the file size limit
        // makes write() fail with EFBIG (SIGXFSZ ignored), in a child process.
        const test::ScratchDirectory directory;
        directory.write("data.csv", old_content);
        const auto path = directory.path("data.csv");
        const auto in_child = [&]
        {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto message = failure_message([&] { replace(path, std::string(1 << 20, 'x')); });
            const bool kept = directory.read("data.csv") == old_content &&
                              directory.entries() == std::vector<std::string>{"data.csv"};
            std::exit(message == expected_failure(path, "File too large") && kept ? 0 : 1);
        };
        EXPECT_EXIT(in_child(), ::testing::ExitedWithCode(0), "");
    }

    TEST(FileReplacement, KeepsPermissionsAndFollowsSymbolicLinks)
    {
        const test::ScratchDirectory directory;
        directory.write("private.csv", old_content);
        ::chmod(directory.path("private.csv").c_str(), 0640);
        ASSERT_EQ(::symlink("private.csv", directory.path("link.csv").c_str()), 0);
        replace(directory.path("link.csv"), "new content");
        EXPECT_EQ(directory.read("private.csv"), "new content");
        struct stat status;
        ASSERT_EQ(::lstat(directory.path("link.csv").c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        ASSERT_EQ(::stat(directory.path("private.csv").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"link.csv", "private.csv"}));
    }

    TEST(FileReplacement, NameWithNulByteIsRefusedBeforeAnythingIsCreated)
    {
        const test::ScratchDirectory directory;
        directory.write("precious.txt", old_content);
        const auto path = directory.path("precious.txt");
        EXPECT_EQ(failure_message(
                      [&] {
                          replace(path + std::string{"\0.csv", 5}, "x");
                      }),
                  "[test::replace] The file name \"" + path +
                      "\\x00.csv\" holds a NUL byte, which no file name can hold: the system "
                      "would read only the part before it");
        EXPECT_EQ(directory.read("precious.txt"), old_content);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"precious.txt"});
    }
}  // namespace orvel
