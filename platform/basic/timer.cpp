/*
 * Measures elapsed time on the steady clock from construction or the last reset. It formats a
 * number of seconds as whole microseconds, whole milliseconds, seconds with two decimals, or
 * minutes with seconds to a tenth.
 */
#include "platform/basic/timer.h"

#include <cmath>

#include <absl/strings/str_format.h>

namespace orvel
{
    // steady_clock never jumps when the system time is changed, so elapsed times do not go
    // negative.
    Timer::Timer() : start_{std::chrono::steady_clock::now()} {}

    void Timer::reset()
    {
        start_ = std::chrono::steady_clock::now();
    }

    double Timer::seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    }

    std::string Timer::duration() const
    {
        return duration_text(seconds());
    }

    std::string Timer::duration_text(double seconds)
    {
        // Each unit is used while its rounded value stays below the next
        // unit, so 999.7us reads "1ms" and 59.999s reads "1m00.0s".
        const double microseconds = std::round(seconds * 1e6);
        if (microseconds < 1e3)
        {
            return absl::StrFormat("%.0fus", microseconds);
        }
        const double milliseconds = std::round(seconds * 1e3);
        if (milliseconds < 1e3)
        {
            return absl::StrFormat("%.0fms", milliseconds);
        }
        // Hundredths below 6000 keep "%.2fs" from printing "60.00s"; 59.996s rounds to 6000
        // hundredths and goes on to the minutes form.
        if (std::round(seconds * 1e2) < 6e3)
        {
            return absl::StrFormat("%.2fs", seconds);
        }
        // Example: 125.27s gives 1253 tenths, 2 minutes and (1253 - 1200) / 10 = 5.3, which prints
        // as "2m05.3s"; "%04.1f" pads the seconds to two digits.
        const double tenths = std::round(seconds * 10.);
        const double minutes = std::floor(tenths / 600.);
        return absl::StrFormat("%.0fm%04.1fs", minutes, (tenths - 600. * minutes) / 10.);
    }
} // namespace orvel
