#pragma once

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Permission checks that root would pass: run as a user without the power to
// override permissions.
namespace orvel
{
    namespace test
    {
        /// The user and group that checks run as under root ("nobody",
        /// "nogroup"); files they touch must be reachable by it.
        constexpr uid_t unprivileged_id = 65534;
        /// A further group of that user, for files shared through a group.
        constexpr gid_t shared_group_id = 2345;

        /// The user and group that run_unprivileged runs the check as.
        inline uid_t unprivileged_user()
        {
            return ::geteuid() == 0 ? unprivileged_id : ::geteuid();
        }
        inline gid_t unprivileged_group()
        {
            return ::geteuid() == 0 ? unprivileged_id : ::getegid();
        }

        /// Runs the check as a user who cannot override permissions: under
        /// root in a child process that drops to unprivileged_id, with
        /// shared_group_id as a further group (its failed
        /// expectations are shown in the death test's output and fail the
        /// test), otherwise in this process.
        template <typename Check>
        void run_unprivileged(const Check& check)
        {
            if (::geteuid() != 0)
            {
                check();
                return;
            }
            const auto in_child = [&]
            {
                const gid_t groups[] = {unprivileged_id, shared_group_id};
                if (::setgroups(2, groups) != 0 || ::setgid(unprivileged_id) != 0 ||
                    ::setuid(unprivileged_id) != 0)
                {
                    std::_Exit(2);
                }
                ::testing::TestPartResultArray failures;
                {
                    const ::testing::ScopedFakeTestPartResultReporter reporter{
                        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                        &failures};
                    check();
                }
                for (int i = 0; i < failures.size(); i++)
                {
                    const auto& failure = failures.GetTestPartResult(i);
                    std::cerr << failure.file_name() << ":" << failure.line_number() << ": "
                              << failure.message() << "\n";
                }
                std::exit(failures.size() == 0 ? 0 : 1);
            };
            EXPECT_EXIT(in_child(), ::testing::ExitedWithCode(0), "");
        }
    }  // namespace test
}  // namespace orvel
