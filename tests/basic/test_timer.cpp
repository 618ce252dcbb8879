/*
 * Checks how Timer formats a duration and that a new timer reports a small, non-decreasing elapsed
 * time. duration_text rounds first and only then picks the unit.
 */
#include <regex>

#include <gtest/gtest.h>

#include "platform/basic/timer.h"

namespace orvel
{
    TEST(Timer, DurationTextPicksTheUnitAfterRounding)
    {
        struct Case
        {
            double seconds;
            const char* text;
        };
        // 999.7e-6 s rounds to 1000us and so becomes "1ms". 0.9996 s becomes "1.00s" and not
        // "1000ms". 59.999 s would round to 60.00s, so it switches to the "1m00.0s" form. Minutes
        // keep growing past 60, as "62m05.5s" shows.
        for (const auto& c : {Case{0., "0us"}, Case{850e-6, "850us"}, Case{999.4e-6, "999us"},
                 Case{999.7e-6, "1ms"}, Case{0.012, "12ms"}, Case{0.9996, "1.00s"},
                 Case{3.25, "3.25s"}, Case{59.994, "59.99s"}, Case{59.999, "1m00.0s"},
                 Case{125.3, "2m05.3s"}, Case{3725.46, "62m05.5s"}})
        {
            SCOPED_TRACE(c.seconds);
            EXPECT_EQ(Timer::duration_text(c.seconds), c.text);
        }
    }

    TEST(Timer, MeasuresElapsedTime)
    {
        Timer timer;
        const double first = timer.seconds();
        EXPECT_GE(first, 0.);
        EXPECT_GE(timer.seconds(), first);
        // Only the sub-minute forms are accepted, since the time elapsed since construction is
        // expected to be short.
        const std::regex short_duration{"[0-9]+(us|ms)|[0-9]+\\.[0-9]{2}s"};
        const auto text = timer.duration();
        EXPECT_TRUE(std::regex_match(text, short_duration)) << text;
        // After reset the count starts again, so it stays below a minute.
        timer.reset();
        EXPECT_LT(timer.seconds(), 60.);
    }
} // namespace orvel
