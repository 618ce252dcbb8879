#pragma once

#include <chrono>
#include <string>

#include "platform/basic/common.h"

namespace orvel
{
    /// Wall-clock timer, started when constructed.
    class QUENMAR_BASIC_API Timer
    {
    public:
        Timer();
        void reset();
        /// Elapsed seconds since construction or the last reset.
        double seconds() const;
        /// Elapsed time as text, see duration_text.
        std::string duration() const;
        /// A number of seconds as text in the largest fitting unit, rounded
        /// to the shown digits: "850us", "12ms", "3.25s" or "2m05.3s".
        static std::string duration_text(double seconds);

    private:
        std::chrono::steady_clock::time_point start_;
    };
} // namespace orvel
