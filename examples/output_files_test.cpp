/*
 * Tests that OutputFiles keeps the guarantees its header states. Each fixture test starts from a
 * directory that already holds an earlier committed set of a.vtu and b.vtu beside the user's
 * notes.txt, and expect_one_set then checks that one whole set remains and nothing else. The
 * static step hook lets a test act after a named step of a commit: record the order, delete a
 * staged file, or send a signal in a forked child. Tests that set the hook clear it with an empty
 * function afterwards, because it outlives the test. Checks that depend on permission bits run
 * through test::run_unprivileged.
 */
#include "examples/output_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

#include "platform/basic/quenmar_exception.h"
#include "tests/basic/failure_message.h"
#include "tests/basic/scratch_directory.h"
#include "tests/basic/unprivileged_user.h"

namespace
{
    using namespace orvel;
    namespace fs = std::filesystem;
    using test::failure_message;

    // Lists the names directly in the directory and sorts them, so comparisons with expected
    // vectors do not depend on the order directory_iterator yields, which is unspecified.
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

    // Reads the whole file as text. A file that cannot be opened gives an empty string, because
    // the iterator starts at end.
    std::string content(const fs::path& file)
    {
        std::ifstream stream{file};
        return std::string{std::istreambuf_iterator<char>{stream}, {}};
    }

    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when a writer returns and commit may move it.
    void write_text(const std::string& path, const std::string& text)
    {
        std::ofstream{path} << text;
    }

    /// Writes every file of the run with the text, then commits.
    void run(const fs::path& directory, const std::vector<std::string>& names,
             const std::string& text)
    {
        // If a write or the commit throws, the exception reaches the caller only after files is
        // destroyed during unwinding.
        OutputFiles files{directory, names};
        for (const auto& name : names)
        {
            files.write(name, [&](const std::string& path) { write_text(path, text); });
        }
        files.commit();
    }

    // Uses lstat, so a symbolic link reports its own type rather than its target's. On failure the
    // test is marked failed and the zero-initialised stat is returned.
    struct stat status_of(const fs::path& path)
    {
        struct stat status
        {
        };
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    // The two files of every fixture run, and the set that expect_one_set checks.
    const std::vector<std::string> names{"a.vtu", "b.vtu"};

    class OutputFilesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Each test gets its own directory named after the test, cleared first so that
            // anything a killed earlier test left does not count.
            directory_ = fs::path{::testing::TempDir()} /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fs::remove_all(directory_);
            // An earlier run's set, beside a file of the user's.
            run(directory_, names, "earlier");
            // Written after the run, so it is a file of another name that no commit may touch;
            // expect_one_set checks that its text survives.
            write_text((directory_ / "notes.txt").string(), "the user's");
        }
        void TearDown() override { fs::remove_all(directory_); }

        /// The directory holds the earlier or the new set of `names`, whole,
        /// beside the user's file, and nothing else.
        void expect_one_set(const std::string& text) const
        {
            // The listing must be exactly these three entries: no private ".partial-" folder and
            // no set-aside copy may remain.
            EXPECT_EQ(listing(directory_),
                      (std::vector<std::string>{"a.vtu", "b.vtu", "notes.txt"}));
            for (const auto& name : names)
            {
                EXPECT_EQ(content(directory_ / name), text) << name;
            }
            EXPECT_EQ(content(directory_ / "notes.txt"), "the user's");
        }

        fs::path directory_;
    };

    TEST_F(OutputFilesTest, committed_files_replace_the_earlier_set_together)
    {
        OutputFiles files{directory_, names};
        files.write("a.vtu", [](const std::string& path) { write_text(path, "new"); });
        files.write("b.vtu", [](const std::string& path) { write_text(path, "new"); });
        for (const auto& name : names)
        {
            // Before commit the new files exist only in the private folder.
            EXPECT_EQ(content(directory_ / name), "earlier") << "nothing moves before commit";
        }
        files.commit();
        expect_one_set("new");
        // names() returns the names as given, in their order.
        EXPECT_EQ(files.names(), names);
    }

    TEST_F(OutputFilesTest, a_run_failing_midway_leaves_the_earlier_set_alone)
    {
        // files is destroyed when the exception leaves the lambda, with a.vtu written, b.vtu not,
        // and commit never called. The exact listing in expect_one_set also shows that no private
        // folder was left.
        const auto failing_run = [this]
        {
            OutputFiles files{directory_, names};
            files.write("a.vtu", [](const std::string& path) { write_text(path, "new"); });
            throw std::runtime_error{"a stage failed"};
        };
        EXPECT_THROW(failing_run(), std::runtime_error);
        expect_one_set("earlier");
    }

    // Whatever a writer's message says of the path it was given names the
    // file in the directory.
    TEST_F(OutputFilesTest, a_writer_failure_names_the_file_in_the_directory)
    {
        OutputFiles files{directory_, names};
        EXPECT_EQ(
            failure_message(
                [&]
                {
                    // The writer throws with the staged path it was handed. write rethrows the
                    // message with that path replaced by directory_/a.vtu, which is the only
                    // difference from the writer's own text.
                    files.write("a.vtu",
                                [](const std::string& path) {
                                    throw QuenmarException{"[save] Cannot write file \"", path,
                                                           "\": No space left"};
                                });
                }),
            "[save] Cannot write file \"" + (directory_ / "a.vtu").string() + "\": No space left");
    }

    TEST_F(OutputFilesTest, a_move_failing_within_a_commit_restores_the_earlier_set)
    {
        // The new b taken away once the new a is in: its move fails after
        // the commit point, with both earlier files set aside or replaced.
        OutputFiles::set_step_hook(
            [this](const std::string& step)
            {
                // The hook runs after each step. On "moved in a.vtu" it finds the private folder
                // by its ".partial-" prefix and deletes the staged b.vtu from its "committed"
                // subfolder. The later move of b.vtu then fails after the commit point, and
                // fs::remove on an already missing file just returns false.
                for (const auto& entry : fs::directory_iterator{directory_})
                {
                    if (step == "moved in a.vtu" &&
                        entry.path().filename().string().rfind(".partial-", 0) == 0)
                    {
                        fs::remove(entry.path() / "committed" / "b.vtu");
                    }
                }
            });
        // The commit undoes the move of a.vtu and reports the error of b.vtu, adding that no file
        // was changed.
        EXPECT_EQ(failure_message([&] { run(directory_, names, "new"); }),
                  "[OutputFiles] Cannot write file \"" + (directory_ / "b.vtu").string() +
                      "\": No such file or directory; no file was changed");
        // Cleared before checking, so a failed expectation cannot leave the hook set for later
        // tests.
        OutputFiles::set_step_hook({});
        expect_one_set("earlier");
    }

    TEST_F(OutputFilesTest, names_that_leave_the_directory_repeat_or_were_not_declared_are_refused)
    {
        // Each name either leaves the directory, holds a "/", or is empty, "." or "..". The
        // constructor refuses every one with invalid_argument.
        for (const auto* name : {"../a.vtu", "sub/a.vtu", "", ".", ".."})
        {
            EXPECT_THROW((OutputFiles{directory_, {"a.vtu", name}}), std::invalid_argument) << name;
        }
        EXPECT_THROW((OutputFiles{directory_, {"a.vtu", "a.vtu"}}), std::invalid_argument);
        // Checks the boundary: 256 bytes are refused, while exactly max_file_name_bytes (255) are
        // accepted on the next line.
        EXPECT_THROW((OutputFiles{directory_, {std::string(max_file_name_bytes + 1, 'n')}}),
                     std::invalid_argument);
        OutputFiles files{directory_, {std::string(max_file_name_bytes, 'n')}};
        // a.vtu is not among this run's names. The writer does nothing, so the refusal comes from
        // resolving the staged path.
        EXPECT_THROW(files.write("a.vtu", [](const std::string&) {}), std::invalid_argument);
    }

    // Two runs committing into one directory at once: without the lock the
    // renames interleave and leave some files of each.
    TEST_F(OutputFilesTest, concurrent_commits_leave_one_complete_set)
    {
        // Five files and 40 rounds give interleaved renames many chances to mix the two sets if
        // the directory lock did not serialise the commits.
        const std::vector<std::string> five{"a.vtu", "b.vtu", "c.vtu", "d.vtu", "e.vtu"};
        for (int round = 0; round < 40; round++)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            // Counts the threads that have finished writing. Each spins until both have, so the
            // two commit calls overlap as closely as the scheduler allows.
            std::atomic<int> ready{0};
            const auto commit = [&](const std::string& mark)
            {
                OutputFiles files{directory_, five};
                for (const auto& name : five)
                {
                    files.write(name, [&](const std::string& path) { write_text(path, mark); });
                }
                // Both commits start together.
                ready++;
                while (ready.load() < 2)
                {
                    std::this_thread::yield();
                }
                files.commit();
            };
            std::thread first{commit, "first"};
            std::thread second{commit, "second"};
            first.join();
            second.join();
            // Whichever commit came last, all five files must carry the mark found in a.vtu.
            const auto mark = content(directory_ / five[0]);
            for (const auto& name : five)
            {
                EXPECT_EQ(content(directory_ / name), mark) << name;
            }
            // Six entries means the five files plus notes.txt, so neither run left its private
            // folder behind.
            EXPECT_EQ(listing(directory_).size(), five.size() + 1) << "notes, the set";
        }
    }

    // A run that a signal stops at any step of its writing or its commit
    // leaves the earlier or the new set whole, at the latest once the next
    // run has finished the commit; SIGINT and SIGTERM exit with 128 + the
    // signal once a commit in progress is done.
    TEST_F(OutputFilesTest, a_run_stopped_at_any_step_leaves_one_complete_set)
    {
        std::vector<std::string> steps;
        // First records the steps of an uninterrupted commit. The assertion fixes their order,
        // which stop_after below counts into.
        OutputFiles::set_step_hook([&](const std::string& step) { steps.push_back(step); });
        run(directory_, names, "earlier");
        OutputFiles::set_step_hook({});
        ASSERT_EQ(steps,
                  (std::vector<std::string>{"targets checked", "committed", "set aside a.vtu",
                                            "moved in a.vtu", "set aside b.vtu", "moved in b.vtu",
                                            "folder synced", "private folder removed"}));
        // After 2 steps ("targets checked", "committed") the new set is durable. After 6 ("moved
        // in b.vtu") every file is in place and only folder cleanup remains.
        constexpr std::size_t commit_point = 2;  // steps done
        constexpr std::size_t all_moved_in = 6;

        // 0 steps: stopped while writing, before the commit.
        for (std::size_t stop_after = 0; stop_after <= steps.size(); stop_after++)
        {
            // stop_after runs from 0 to 8, so with three signals there are 27 forked children,
            // each from the earlier set.
            for (const int signal : {SIGKILL, SIGINT, SIGTERM})
            {
                SCOPED_TRACE("signal " + std::to_string(signal) + " after " +
                             std::to_string(stop_after) + " steps");
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                {
                    // SIGKILL cannot be caught, so no handling is installed for it. For the
                    // others, exit_cleanly_on_interruption comes first in the child, before any
                    // thread starts, as the header requires.
                    if (signal != SIGKILL)
                    {
                        exit_cleanly_on_interruption();
                    }
                    std::size_t done = 0;
                    // With SIGINT and SIGTERM blocked in this thread, the signal goes to the
                    // waiting signal thread. That thread lets a commit in progress finish before
                    // it exits.
                    const auto stop = [&] { ::kill(::getpid(), signal); };
                    OutputFiles::set_step_hook(
                        [&](const std::string&)
                        {
                            // done counts completed steps, so the signal goes out right after step
                            // number stop_after. With 8, the commit has fully finished.
                            if (++done == stop_after)
                            {
                                stop();
                            }
                        });
                    OutputFiles files{directory_, names};
                    files.write("a.vtu", [](const std::string& path) { write_text(path, "new"); });
                    if (stop_after == 0)
                    {
                        // With stop_after 0, b.vtu is never written and commit is never called.
                        stop();  // then computing for ever
                    }
                    else
                    {
                        files.write("b.vtu",
                                    [](const std::string& path) { write_text(path, "new"); });
                        files.commit();
                    }
                    // Until the signal thread ends the process.
                    for (;;)
                    {
                        ::pause();
                    }
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                if (signal == SIGKILL)
                {
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                }
                else
                {
                    // SIGINT and SIGTERM end in a normal exit with 128 plus the signal, for
                    // example 143 for SIGTERM (15).
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
                }
                // The next run finishes a commit that passed its commit point,
                // says so, and removes the killed run's private folder.
                ::testing::internal::CaptureStderr();
                // A temporary object whose constructor finishes or removes what the child left.
                // Its destructor removes its own private folder; no file is written.
                OutputFiles{directory_, names};
                const auto said = ::testing::internal::GetCapturedStderr();
                // Only SIGKILL between the commit point and all files moved in leaves a commit to
                // finish. For example, SIGKILL after 4 steps (a.vtu moved in, b.vtu not) expects
                // the message; SIGINT after 4 steps does not, since the commit completed before
                // exit.
                const bool killed_midway =
                    signal == SIGKILL && stop_after >= commit_point && stop_after < all_moved_in;
                EXPECT_EQ(
                    said.find("finished the commit of an interrupted run") != std::string::npos,
                    killed_midway)
                    << said;
                // SIGKILL after 1 step leaves the earlier set, and after 2 the new one. SIGINT or
                // SIGTERM after 1 step still let the commit finish, so any stop during a commit
                // gives the new set.
                const bool new_set =
                    signal == SIGKILL ? stop_after >= commit_point : stop_after > 0;
                expect_one_set(new_set ? "new" : "earlier");
                // Restores the earlier set so every child starts from the same state.
                run(directory_, names, "earlier");
            }
        }
    }

    // The folder and every target are checked when the run starts, before
    // its work; a refusal names the user's path and leaves the folder as it
    // was.
    TEST_F(OutputFilesTest, a_folder_or_target_that_cannot_be_used_is_refused_at_the_start)
    {
        const auto user_path = [this](const std::string& name) { return directory_ / name; };
        const auto quoted = [&](const std::string& name)
        { return "\"" + user_path(name).string() + "\""; };
        // Makes a subfolder with the given mode. 0555 allows no writing, and 0333 allows no
        // reading, so the folder cannot be opened and locked.
        const auto folder_with_mode = [&](const std::string& name, int mode)
        {
            fs::create_directory(user_path(name));
            fs::permissions(user_path(name), static_cast<fs::perms>(mode));
            return user_path(name);
        };
        // unprivileged marks cases whose refusal rests on permission bits, which root is not held
        // to, so their check runs as another user.
        struct Case
        {
            const char* what;
            /// Puts what is in the way; returns the folder to give.
            std::function<fs::path()> set_up;
            std::string message;
            bool unprivileged;
        };
        // c.vtu is not among the earlier files, so putting something in its place tests the check
        // of targets that do not exist yet, without touching the earlier set.
        const std::vector<Case> cases{
            {"a regular file as the folder", [&] { return user_path("notes.txt"); },
             "[OutputFiles] Cannot open the folder " + quoted("notes.txt") + ": Not a directory",
             false},
            {"a folder under a regular file", [&] { return user_path("notes.txt") / "x"; },
             "[OutputFiles] Cannot open the folder \"" + (user_path("notes.txt") / "x").string() +
                 "\": Not a directory",
             false},
            {"a read-only folder", [&] { return folder_with_mode("read_only", 0555); },
             "[OutputFiles] Cannot write in the folder " + quoted("read_only") +
                 ": Permission denied",
             true},
            {"a folder that cannot be read, so not locked",
             [&] { return folder_with_mode("write_only", 0333); },
             "[OutputFiles] Cannot open the folder " + quoted("write_only") + ": Permission denied",
             true},
            {"a directory at a target",
             [&]
             {
                 fs::create_directory(user_path("c.vtu"));
                 return directory_;
             },
             "[OutputFiles] Cannot replace file " + quoted("c.vtu") +
                 ": it is a directory, not a regular file",
             false},
            {"a symbolic link at a target",
             [&]
             {
                 fs::create_symlink("a.vtu", user_path("c.vtu"));
                 return directory_;
             },
             "[OutputFiles] Cannot replace file " + quoted("c.vtu") +
                 ": it is a symbolic link, not a regular file",
             false},
            {"a named pipe at a target",
             [&]
             {
                 EXPECT_EQ(::mkfifo(user_path("c.vtu").c_str(), 0666), 0);
                 return directory_;
             },
             "[OutputFiles] Cannot replace file " + quoted("c.vtu") +
                 ": it is a named pipe, not a regular file",
             false},
        };
        // Lets the unprivileged user enter the directory and its subfolders for the checks run as
        // that user.
        ASSERT_EQ(::chmod(directory_.c_str(), 0777), 0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            const auto folder = c.set_up();
            // The listing taken after set-up must not change: a refused run leaves no private
            // folder.
            const auto before = listing(directory_);
            const auto check = [&]
            {
                EXPECT_EQ(failure_message(
                              [&] {
                                  OutputFiles{folder, {"a.vtu", "b.vtu", "c.vtu"}};
                              }),
                          c.message);
            };
            if (c.unprivileged)
            {
                test::run_unprivileged(check);
            }
            else
            {
                check();
            }
            EXPECT_EQ(listing(directory_), before);
            if (fs::is_directory(folder) && folder != directory_)
            {
                // A refused subfolder must also stay empty.
                EXPECT_EQ(listing(folder), std::vector<std::string>{});
            }
            // Errors are ignored here because not every case made a folder or a c.vtu to undo.
            std::error_code ignored;
            fs::permissions(folder, fs::perms{0755}, ignored);
            fs::remove(user_path("c.vtu"), ignored);
            if (folder != directory_ && fs::is_directory(folder))
            {
                fs::remove(folder);
            }
            // Each case must end with the earlier set intact, so the next case starts from the
            // same state.
            expect_one_set("earlier");
        }
    }

    // A replaced file keeps its owner, group and mode; a file the run could
    // not write in place or give back to its owner is refused, and nothing
    // in the folder changes.
    /// An earlier result: its owner, group and mode, who runs, and how the run
    /// ends.
    struct EarlierResult
    {
        const char* what;
        // When true, the check runs as root itself; otherwise it runs as the unprivileged user.
        bool as_root;
        uid_t user;
        gid_t group;
        mode_t mode;
        /// Empty when the run replaces the file.
        std::string reason;
    };

    TEST(OutputFiles, replaced_files_keep_owner_group_and_mode_or_are_refused)
    {
        const bool root = ::geteuid() == 0;
        const uid_t user = test::unprivileged_user();
        const gid_t group = test::unprivileged_group();
        // The read-only file is refused because the unprivileged user cannot write it in place,
        // although root could.
        std::vector<EarlierResult> cases{
            {"a private file", false, user, group, 0600, ""},
            {"a group's file", false, user, root ? test::shared_group_id : group, 0660, ""},
            {"a read-only file", false, user, group, 0444, "Permission denied"}};
        // Giving a file to user 1234 needs root, so these cases exist only then. Root may give the
        // owner back and so replaces the file. The unprivileged user may write the 0666 file but
        // cannot keep its owner, so it is refused.
        if (root)
        {
            cases.push_back({"another user's file, root running", true, 1234, 2345, 0640, ""});
            cases.push_back({"another user's file", false, 1234, group, 0666,
                             "Operation not permitted; the file's owner (user 1234) and group "
                             "(group " +
                                 std::to_string(group) +
                                 ") cannot be kept, so it is left as it was"});
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            const test::ScratchDirectory directory;
            // Lets the unprivileged user create the private folder in the scratch directory.
            ASSERT_EQ(::chmod(directory.path("").c_str(), 0777), 0);
            directory.write("r.vtu", test::precious_content);
            const auto file = directory.path("r.vtu");
            ASSERT_EQ(::chown(file.c_str(), c.user, c.group), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
            const auto check = [&]
            {
                if (c.reason.empty())
                {
                    run(directory.path(""), {"r.vtu"}, "new");
                    EXPECT_EQ(directory.read("r.vtu"), "new");
                }
                else
                {
                    EXPECT_EQ(failure_message([&] { run(directory.path(""), {"r.vtu"}, "new"); }),
                              "[OutputFiles] Cannot write file \"" + file + "\": " + c.reason);
                    EXPECT_EQ(directory.read("r.vtu"), test::precious_content);
                }
                // Checked in both outcomes. A replaced file keeps owner, group and mode, and a
                // refused one is untouched. The mask keeps the permission, setuid, setgid and
                // sticky bits and drops the file type.
                const auto status = status_of(file);
                EXPECT_EQ(status.st_uid, c.user);
                EXPECT_EQ(status.st_gid, c.group);
                EXPECT_EQ(status.st_mode & 07777, c.mode);
                // Only r.vtu remains, so no private folder was left.
                EXPECT_EQ(directory.entries(), std::vector<std::string>{"r.vtu"});
            };
            if (c.as_root)
            {
                check();
            }
            else
            {
                test::run_unprivileged(check);
            }
        }
    }

    // In a folder every user may write, root and then another user run in
    // turn; names planted by a third party (a link where a lock file once
    // was, a link named like a private folder) are neither followed nor
    // created through, and a private folder another user left is kept.
    TEST(OutputFiles, a_folder_every_user_may_write_serves_each_in_turn_through_no_link)
    {
        if (::geteuid() != 0)
        {
            GTEST_SKIP() << "running as two users needs root";
        }
        const test::ScratchDirectory shared;
        const test::ScratchDirectory elsewhere;
        // World-writable with the sticky bit, so each user may create entries but not remove the
        // other's.
        ASSERT_EQ(::chmod(shared.path("").c_str(), 01777), 0);
        elsewhere.write("kept", "elsewhere");
        // If followed, a creating open of the lock-named link would make "created" in elsewhere,
        // and cleanup of the ".partial-" link would empty elsewhere. The final checks on elsewhere
        // rule out both.
        const auto lock_link = shared.path(".vessari_example_output.lock");
        const auto folder_link = shared.path(".partial-planted");
        ASSERT_EQ(::symlink(elsewhere.path("created").c_str(), lock_link.c_str()), 0);
        ASSERT_EQ(::symlink(elsewhere.path("").c_str(), folder_link.c_str()), 0);

        run(shared.path(""), {"root.vti"}, "root's");
        // An unlocked private folder made by root stands for a killed root run. The unprivileged
        // run cannot remove it and must leave it.
        ASSERT_EQ(::mkdir(shared.path(".partial-killed").c_str(), 0700), 0);
        test::run_unprivileged([&] { run(shared.path(""), {"nobody.vti"}, "nobody's"); });

        EXPECT_EQ(shared.entries(), (std::vector<std::string>{".partial-killed", ".partial-planted",
                                                              ".vessari_example_output.lock",
                                                              "nobody.vti", "root.vti"}));
        EXPECT_EQ(shared.read("root.vti"), "root's");
        EXPECT_EQ(shared.read("nobody.vti"), "nobody's");
        // The file the unprivileged run committed belongs to that user.
        EXPECT_EQ(status_of(shared.path("nobody.vti")).st_uid, test::unprivileged_id);
        // lstat shows that both planted names are still links, neither replaced nor removed.
        EXPECT_TRUE(S_ISLNK(status_of(lock_link).st_mode));
        EXPECT_TRUE(S_ISLNK(status_of(folder_link).st_mode));
        EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"kept"});
        EXPECT_EQ(elsewhere.read("kept"), "elsewhere");
    }
}  // namespace
