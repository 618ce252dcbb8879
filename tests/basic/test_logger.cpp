/*
 * Checks the static Logger through test::LogCapture, which collects (level, text) pairs while it
 * lives. Messages below the set level are dropped, and pieces of any printable type are joined
 * without separators. Level::off drops everything, and nested captures restore the previous sink
 * and level when they end. Messages logged from many threads arrive whole and in each thread's
 * order.
 */
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/basic/log_capture.h"

namespace orvel
{
    TEST(Logger, JoinsPiecesAndFiltersByLevel)
    {
        // The capture also sets the level to info, so the trace message is filtered out.
        test::LogCapture capture{Logger::Level::info};
        Logger::log_trace("hidden");
        // 12 and 4u are written as decimal text, and no spaces are added between pieces.
        Logger::log_info("Solving succeeded in ", 12, " on ", 4u, " cores.");
        Logger::log_warn("warn ", 2.5);
        // string_view and std::string pieces can be mixed in one call.
        Logger::log_error(absl::string_view{"error"}, std::string{" text"});
        const auto messages = capture.messages();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].first, Logger::Level::info);
        EXPECT_EQ(messages[0].second, "Solving succeeded in 12 on 4 cores.");
        EXPECT_EQ(messages[1].first, Logger::Level::warn);
        EXPECT_EQ(messages[1].second, "warn 2.5");
        EXPECT_EQ(messages[2].first, Logger::Level::error);
        EXPECT_EQ(messages[2].second, "error text");
    }

    TEST(Logger, LevelOffSilencesEverything)
    {
        test::LogCapture capture{Logger::Level::off};
        Logger::log_error("nothing");
        EXPECT_TRUE(capture.messages().empty());
        // The level can change while a capture is active; warn is still below error, so only one
        // message arrives.
        Logger::set_level(Logger::Level::error);
        Logger::log_warn("still nothing");
        Logger::log_error("something");
        EXPECT_EQ(capture.messages().size(), 1u);
    }

    TEST(Logger, CaptureRestoresThePreviousSinkAndLevel)
    {
        const auto level = Logger::level();
        {
            test::LogCapture outer{Logger::Level::trace};
            {
                // The inner capture takes over until its scope ends, after which the outer one
                // receives messages again at trace.
                test::LogCapture inner{Logger::Level::warn};
                Logger::log_warn("inner");
                Logger::log_info("dropped");
                EXPECT_EQ(inner.messages().size(), 1u);
            }
            EXPECT_EQ(Logger::level(), Logger::Level::trace);
            Logger::log_trace("outer");
            ASSERT_EQ(outer.messages().size(), 1u);
            EXPECT_EQ(outer.messages()[0].second, "outer");
        }
        // After both captures end, the level is back to what it was before them.
        EXPECT_EQ(Logger::level(), level);
    }

    TEST(Logger, ConcurrentMessagesArriveWholeAndOnce)
    {
        test::LogCapture capture{Logger::Level::trace};
        // 8 threads log 500 numbered messages each, 4000 in all.
        constexpr int nb_threads = 8;
        constexpr int nb_messages = 500;
        std::vector<std::thread> threads;
        for (int t = 0; t < nb_threads; t++)
        {
            threads.emplace_back([t] {
                for (int m = 0; m < nb_messages; m++)
                {
                    Logger::log_info("thread ", t, " message ", m);
                }
            });
        }
        for (auto& thread : threads)
        {
            thread.join();
        }
        const auto messages = capture.messages();
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(nb_threads * nb_messages));
        // Each thread's messages arrive in its own order, none torn.
        std::vector<int> next(nb_threads, 0);
        for (const auto& message : messages)
        {
            int thread{-1};
            int index{-1};
            const int read =
                std::sscanf(message.second.c_str(), "thread %d message %d", &thread, &index);
            ASSERT_EQ(read, 2) << message.second;
            ASSERT_GE(thread, 0);
            ASSERT_LT(thread, nb_threads);
            // The messages of one thread must appear with indexes 0, 1, 2 and so on, in order.
            EXPECT_EQ(index, next[thread]++);
            // Rebuilding the text from the parsed numbers catches a message torn apart or mixed
            // with another.
            EXPECT_EQ(message.second,
                "thread " + std::to_string(thread) + " message " + std::to_string(index));
        }
    }
} // namespace orvel
