/*
 * Checks FileReplacement, which gathers a file's new content and, on commit(), puts it in place of
 * the old file. A failure at any step, or an object dropped before commit, must leave the old file
 * whole and no temporary behind. Each test fills a ScratchDirectory, replaces a file through
 * replace(), and then compares the file's content with the directory's entries. Failures are
 * either forced with inject_failure(step, errno) or caused for real, through bad paths, a file
 * size limit or missing privileges. Each failure message is compared to the expected "[context]
 * Cannot write file" text. Other tests cover links, owner, group and mode, name lengths and NUL
 * bytes.
 */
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
#include "tests/basic/unprivileged_user.h"

namespace orvel
{
    namespace
    {
        using Step = FileReplacement::Step;
        using test::failure_message;
        // This is the content before replacement; each failure case checks that it survives byte
        // for byte.
        const std::string& old_content = test::precious_content;

        /// Writes the text over the file in two pieces, as the writers do.
        void replace(const std::string& path, const std::string& text)
        {
            FileReplacement file{path, "test::replace"};
            // Two write() calls before commit() show that content is gathered across writes. For
            // "new content" (11 bytes), the pieces are "new c" (5 bytes) and "ontent" (6 bytes).
            file.write(text.substr(0, text.size() / 2));
            file.write(text.substr(text.size() / 2));
            file.commit();
        }

        std::string expected_failure(const std::string& path, const std::string& reason)
        {
            // Each failure message starts with the context given to the constructor, quotes the
            // path and ends with the reason.
            return "[test::replace] Cannot write file \"" + path + "\": " + reason;
        }

        /// The reason given when the file's owner and group cannot be kept.
        std::string owner_refusal(const std::string& reason, uid_t user, gid_t group)
        {
            // Owner and group are printed as numbers, so the expected text depends on the ids
            // passed in.
            return reason + "; the file's owner (user " + std::to_string(user) +
                   ") and group (group " + std::to_string(group) +
                   ") cannot be kept, so it is left as it was";
        }

        /// True for ".<8 lower-case hex digits>.tmp".
        bool is_temporary_suffix(const std::string& text)
        {
            const auto hex = text.substr(1, 8);
            // The 13 bytes are the dot, eight hex digits and ".tmp"; upper-case hex digits are
            // rejected.
            return text.size() == 13 && text[0] == '.' && text.substr(9) == ".tmp" &&
                   hex.find_first_not_of("0123456789abcdef") == std::string::npos;
        }

        struct stat file_status(const std::string& path)
        {
            struct stat status
            {
            };
            // lstat does not follow symbolic links, so a link reports its own mode. A failed call
            // is recorded, but the zero-filled status is still returned.
            EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
            return status;
        }
    }  // namespace

    TEST(FileReplacement, ReplacesOrCreatesTheFileAndLeavesNothingElse)
    {
        const test::ScratchDirectory directory;
        directory.write("old.txt", old_content);
        replace(directory.path("old.txt"), "new content");
        // 3 << 20 is 3,145,728 bytes, a larger content written to a name that did not exist
        // before.
        replace(directory.path("new.txt"), std::string(3 << 20, 'x'));
        EXPECT_EQ(directory.read("old.txt"), "new content");
        EXPECT_EQ(directory.read("new.txt"), std::string(3 << 20, 'x'));
        // Only the two target names remain, so no temporary file survives a commit.
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"new.txt", "old.txt"}));
    }

    TEST(FileReplacement, FailureAtAnyStepKeepsTheOldFileAndRemovesTheTemporary)
    {
        struct Case
        {
            FileReplacement::Step step;
            int error;
            std::string reason;
        };
        // The injected chown failure is reported with the file's current owner and group, which
        // here are the process's own effective ids.
        const auto own = owner_refusal("Operation not permitted", ::geteuid(), ::getegid());
        // Each case fails one step with an errno value, and the expected reason is that value's
        // system text. The chown case expects the owner refusal instead.
        for (const auto& c : {Case{FileReplacement::Step::create, EACCES, "Permission denied"},
                              Case{FileReplacement::Step::chown, EPERM, own},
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
            // The failure is set before replace(), so the replacement made inside it fails at that
            // step.
            FileReplacement::inject_failure(c.step, c.error);
            EXPECT_EQ(failure_message([&] { replace(path, "new content"); }),
                      expected_failure(path, c.reason));
            EXPECT_EQ(directory.read("data.csv"), old_content);
            // Each case gets a fresh directory, so this single-entry list proves the temporary was
            // removed.
            EXPECT_EQ(directory.entries(), std::vector<std::string>{"data.csv"});
        }
    }

    TEST(FileReplacement, AbandonedReplacementKeepsTheOldFile)
    {
        const test::ScratchDirectory directory;
        directory.write("data.csv", old_content);
        {
            // The object is destroyed at the closing brace without commit(), and the half-written
            // content must not reach data.csv.
            FileReplacement file{directory.path("data.csv"), "test::replace"};
            file.write("half of the new");
        }
        EXPECT_EQ(directory.read("data.csv"), old_content);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"data.csv"});
    }

    TEST(FileReplacement, RealFailuresGiveTheSystemReason)
    {
        const test::ScratchDirectory directory;
        directory.write("regular", old_content);
        ASSERT_EQ(::mkdir(directory.path("inside").c_str(), 0777), 0);
        // The link named "loop" points to itself, which gives the too-many-levels reason when
        // opened.
        ASSERT_EQ(::symlink("loop", directory.path("loop").c_str()), 0);
        const struct
        {
            std::string path;
            const char* reason;
        } cases[] = {
            {directory.path("no_such_directory/data.csv"), "No such file or directory"},
            {directory.path("regular/data.csv"), "Not a directory"},
            {directory.path("loop"), "Too many levels of symbolic links"},
            {directory.path(std::string(256, 'n')), "File name too long"},
            // Never renamed over: a directory, or a device (as root this would
            // replace the device node).
            {directory.path("inside"), "it is a directory, not a regular file"},
            {"/dev/null", "it is a character device, not a regular file"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            // Each bad path fails with the system's text for its error, or with the code's own
            // text when the target is a directory or device. A name of 256 bytes is one past the
            // 255-byte limit.
            EXPECT_EQ(failure_message([&] { replace(c.path, "x"); }),
                      expected_failure(c.path, c.reason));
        }
        EXPECT_EQ(directory.read("regular"), old_content);
        // Nothing was added beside the targets, and the regular file that was used as a directory
        // is unchanged.
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"inside", "loop", "regular"}));
    }

    TEST(FileReplacement, WriteBeyondTheFileSizeLimitKeepsTheOldFile)
    {
        // A real write failure without root or mounts: the file size limit
        // makes write() fail with EFBIG (SIGXFSZ ignored), in a child process.
        const test::ScratchDirectory directory;
        directory.write("data.csv", old_content);
        const auto path = directory.path("data.csv");
        // EXPECT_EXIT runs this lambda in a child process, so the lowered limit and the ignored
        // signal do not reach the test process. The exit code carries the result: 0 only when the
        // message is the EFBIG text and the old file and the entries are intact.
        const auto in_child = [&]
        {
            ::signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes is far below the 1 << 20 (1,048,576) bytes written, so the write fails,
            // while data.csv was written before the limit was set.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto message = failure_message([&] { replace(path, std::string(1 << 20, 'x')); });
            const bool kept = directory.read("data.csv") == old_content &&
                              directory.entries() == std::vector<std::string>{"data.csv"};
            std::exit(message == expected_failure(path, "File too large") && kept ? 0 : 1);
        };
        EXPECT_EXIT(in_child(), ::testing::ExitedWithCode(0), "");
    }

    TEST(FileReplacement, LinksToAFileAreFollowedDanglingLinksReplaced)
    {
        const test::ScratchDirectory directory;
        directory.write("private.csv", old_content);
        ::chmod(directory.path("private.csv").c_str(), 0640);
        // link.csv points to an existing file and dangling.csv to a missing one, while hard.csv is
        // a second name for the same file as private.csv.
        ASSERT_EQ(::symlink("private.csv", directory.path("link.csv").c_str()), 0);
        ASSERT_EQ(::symlink("missing.csv", directory.path("dangling.csv").c_str()), 0);
        ASSERT_EQ(::link(directory.path("private.csv").c_str(), directory.path("hard.csv").c_str()),
                  0);
        // Replacing through a link to a file replaces the link's target, and the link itself
        // stays.
        replace(directory.path("link.csv"), "through the link");
        replace(directory.path("dangling.csv"), "in place of the link");
        EXPECT_TRUE(S_ISLNK(file_status(directory.path("link.csv")).st_mode));
        EXPECT_EQ(directory.read("private.csv"), "through the link");
        // The target's 0640 mode carries over to the new file.
        EXPECT_EQ(file_status(directory.path("private.csv")).st_mode & 07777, 0640u);
        // A hard link names the old file, which the rename left as it was.
        EXPECT_EQ(directory.read("hard.csv"), old_content);
        // A dangling link is not followed; a regular file takes the link's place.
        EXPECT_TRUE(S_ISREG(file_status(directory.path("dangling.csv")).st_mode));
        EXPECT_EQ(directory.read("dangling.csv"), "in place of the link");
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"dangling.csv", "hard.csv",
                                                                 "link.csv", "private.csv"}));
    }

    TEST(FileReplacement, RootKeepsOwnerGroupAndPermissions)
    {
        // Only root can chown files to arbitrary ids, so the test is skipped otherwise.
        if (::geteuid() != 0)
        {
            GTEST_SKIP() << "giving files to other users needs root";
        }
        const struct
        {
            uid_t user;
            gid_t group;
            mode_t mode;
        } cases[] = {{1234, 2345, 0600}, {1234, 2345, 06750}, {0, 2345, 0444}};
        // User 0 with mode 0444 checks that root still replaces a read-only file, and 06750
        // includes the set-user-ID and set-group-ID bits.
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.mode);
            const test::ScratchDirectory directory;
            directory.write("data.csv", old_content);
            const auto path = directory.path("data.csv");
            ASSERT_EQ(::chown(path.c_str(), c.user, c.group), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            replace(path, "new content");
            const auto status = file_status(path);
            EXPECT_EQ(status.st_uid, c.user);
            EXPECT_EQ(status.st_gid, c.group);
            // The mask 07777 keeps the permission and special bits and drops the file type, so
            // 06750 is compared whole.
            EXPECT_EQ(status.st_mode & 07777, c.mode);
            EXPECT_EQ(directory.read("data.csv"), "new content");
            EXPECT_EQ(directory.entries(), std::vector<std::string>{"data.csv"});
        }
    }

    TEST(FileReplacement, WithoutPrivilegesIdsAreKeptOrTheSaveIsRefused)
    {
        const bool root = ::geteuid() == 0;
        const uid_t user = test::unprivileged_user();
        const gid_t group = test::unprivileged_group();
        struct Case
        {
            const char* name;
            uid_t user;
            gid_t group;
            mode_t mode;
            /// Empty when the save succeeds.
            std::string reason;
        };
        // A non-empty reason marks a save that must fail with that text; the read-only own file is
        // refused with "Permission denied".
        std::vector<Case> cases{{"own file", user, group, 0640, ""},
                                {"own read-only file", user, group, 0444, "Permission denied"}};
        // The remaining cases need root to give the files ids that the unprivileged user does not
        // hold.
        if (root)
        {
            cases.push_back({"a group the user is in", user, test::shared_group_id, 0664, ""});
            // Writable in place, but the new file could not get their ids.
            for (const auto& other : {Case{"another user's file", 1234, group, 0666, ""},
                                      Case{"a group the user is not in", user, 3456, 0666, ""}})
            {
                cases.push_back(other);
                // These files are writable by mode, but the replacement could not give them their
                // owner or group, so the save is expected to be refused with a message naming
                // their ids.
                cases.back().reason =
                    owner_refusal("Operation not permitted", other.user, other.group);
            }
        }
        const test::ScratchDirectory directory;
        // Mode 0777 on the directory lets the unprivileged user add entries there, where the
        // temporary is created.
        ASSERT_EQ(::chmod(directory.path("").c_str(), 0777), 0);
        for (const auto& c : cases)
        {
            directory.write(c.name, old_content);
            ASSERT_EQ(::chown(directory.path(c.name).c_str(), c.user, c.group), 0);
            ASSERT_EQ(::chmod(directory.path(c.name).c_str(), c.mode), 0);
        }
        // The body runs as the unprivileged user, while the files were prepared beforehand with
        // the test's own privileges.
        test::run_unprivileged(
            [&]
            {
                for (const auto& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    const auto path = directory.path(c.name);
                    if (c.reason.empty())
                    {
                        replace(path, "new content");
                        EXPECT_EQ(directory.read(c.name), "new content");
                    }
                    else
                    {
                        EXPECT_EQ(failure_message([&] { replace(path, "new content"); }),
                                  expected_failure(path, c.reason));
                        EXPECT_EQ(directory.read(c.name), old_content);
                    }
                    // Whether the save succeeded or was refused, owner, group and mode must end as
                    // they started.
                    const auto status = file_status(path);
                    EXPECT_EQ(status.st_uid, c.user);
                    EXPECT_EQ(status.st_gid, c.group);
                    EXPECT_EQ(status.st_mode & 07777, c.mode);
                }
            });
        // One entry per case means that no save or refusal left a temporary behind.
        EXPECT_EQ(directory.entries().size(), cases.size());
    }

    TEST(FileReplacement, EveryNameTheSystemAcceptsSaves)
    {
        // The temporary name is "<name>.<8 hex>.tmp" with <name> cut, before a
        // character, to the 242 bytes that leave room for the 13 more within
        // the 255 the file system takes.
        const std::string e_acute{"\xc3\xa9"};
        // "a" plus 127 two-byte characters is 255 bytes, the longest name, and each character sits
        // at the byte offsets 1–2, 3–4 and so on.
        std::string two_byte_characters{"a"};
        for (int i = 0; i < 127; i++)
        {
            two_byte_characters += e_acute;
        }
        // 238 n plus ".csv" is 242 bytes and is kept whole. 243 bytes is cut to 242, dropping the
        // "v", and 255 bytes is cut to 242 n. In the two-byte name, byte 241 begins a character,
        // so the cut falls before it, at 241 bytes.
        const struct
        {
            std::string name;
            std::string temporary_stem;
        } cases[] = {
            {"short.csv", "short.csv"},
            {std::string(238, 'n') + ".csv", std::string(238, 'n') + ".csv"},
            {std::string(239, 'n') + ".csv", std::string(239, 'n') + ".cs"},
            {std::string(251, 'n') + ".csv", std::string(242, 'n')},
            {two_byte_characters, two_byte_characters.substr(0, 241)},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name.size());
            const test::ScratchDirectory directory;
            const auto path = directory.path(c.name);
            FileReplacement file{path, "test::replace"};
            file.write("new content");
            // Before commit() the only entry is the temporary, so its name can be split into stem
            // and suffix.
            const auto entries = directory.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].substr(0, c.temporary_stem.size()), c.temporary_stem);
            EXPECT_TRUE(is_temporary_suffix(entries[0].substr(c.temporary_stem.size())))
                << entries[0];
            file.commit();
            EXPECT_EQ(directory.read(c.name), "new content");
            EXPECT_EQ(directory.entries(), std::vector<std::string>{c.name});
        }
        // One byte more than the file system takes: its own refusal.
        const test::ScratchDirectory directory;
        // 252 n plus ".csv" is 256 bytes, one past the limit, so the system refuses it and nothing
        // is created.
        const auto path = directory.path(std::string(252, 'n') + ".csv");
        EXPECT_EQ(failure_message([&] { replace(path, "x"); }),
                  expected_failure(path, "File name too long"));
        EXPECT_TRUE(directory.entries().empty());
    }

    TEST(FileReplacement, NameWithNulByteIsRefusedBeforeAnythingIsCreated)
    {
        const test::ScratchDirectory directory;
        directory.write("precious.txt", old_content);
        const auto path = directory.path("precious.txt");
        EXPECT_EQ(failure_message(
                      [&] {
                          // The explicit length 5 keeps the NUL inside the string, and the message
                          // shows it escaped as \x00.
                          replace(path + std::string{"\0.csv", 5}, "x");
                      }),
                  "[test::replace] The file name \"" + path +
                      "\\x00.csv\" holds a NUL byte, which no file name can hold: the system "
                      "would read only the part before it");
        // The part before the NUL names the existing file, which must stay untouched.
        EXPECT_EQ(directory.read("precious.txt"), old_content);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"precious.txt"});
    }
}  // namespace orvel
