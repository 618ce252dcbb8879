#include "platform/basic/timer.h"

#include <cmath>

#include <absl/strings/str_format.h>

namespace orvel
{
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
        const double elapsed = seconds();
        if (elapsed < 1e-3)
        {
            return absl::StrFormat("%.0fus", elapsed * 1e6);
        }
        if (elapsed < 1.)
        {
            return absl::StrFormat("%.0fms", elapsed * 1e3);
        }
        if (elapsed < 60.)
        {
            return absl::StrFormat("%.2fs", elapsed);
        }
        const double minutes = std::floor(elapsed / 60.);
        return absl::StrFormat("%.0fm%04.1fs", minutes, elapsed - 60. * minutes);
    }
} // namespace orvel
