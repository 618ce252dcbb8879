#pragma once

#include <functional>
#include <string>

#include <absl/strings/str_cat.h>
#include <absl/strings/string_view.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Process-wide logger. Messages are joined from their pieces and handed to
    /// the sink (standard error by default) when their level is at or above
    /// the current level. Safe to call from several threads at once.
    class QUENMAR_BASIC_API Logger
    {
    public:
        enum class Level
        {
            trace,
            info,
            warn,
            error,
            off
        };
        using Sink = std::function<void(Level, absl::string_view)>;

        static void set_level(Level level);
        static Level level();
        /// Replaces the sink; an empty sink restores the default one.
        /// Returns the previous sink so tests can restore it. The sink is
        /// called under the logger's lock, one message at a time, so it needs
        /// no lock of its own and must not log itself.
        static Sink set_sink(Sink sink);

        template <typename... Pieces>
        static void log_trace(const Pieces&... pieces)
        {
            log(Level::trace, pieces...);
        }
        template <typename... Pieces>
        static void log_info(const Pieces&... pieces)
        {
            log(Level::info, pieces...);
        }
        template <typename... Pieces>
        static void log_warn(const Pieces&... pieces)
        {
            log(Level::warn, pieces...);
        }
        template <typename... Pieces>
        static void log_error(const Pieces&... pieces)
        {
            log(Level::error, pieces...);
        }

    private:
        template <typename... Pieces>
        static void log(Level message_level, const Pieces&... pieces)
        {
            if (message_level < level())
            {
                return;
            }
            emit(message_level, absl::StrCat(pieces...));
        }
        static void emit(Level message_level, absl::string_view message);
    };
} // namespace orvel
