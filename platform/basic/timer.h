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
        /// Elapsed time as text: "850us", "12ms", "3.25s" or "2m05.3s".
        std::string duration() const;

    private:
        std::chrono::steady_clock::time_point start_;
    };
} // namespace orvel
