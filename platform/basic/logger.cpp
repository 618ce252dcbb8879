/*
 * Keeps the process-wide logger state in file-local globals: an atomic level read on every log
 * call, and a sink guarded by one mutex. set_sink swaps a new sink in and returns the old one.
 * emit passes each message to the sink when one is set, and otherwise writes "[tag] message" to
 * standard error.
 */
#include "platform/basic/logger.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace orvel
{
    namespace
    {
        std::atomic<Logger::Level> current_level{Logger::Level::info};
        // One mutex guards the sink and serialises emission, so messages from
        // parallel loops never interleave.
        std::mutex sink_mutex;
        Logger::Sink current_sink;

        absl::string_view level_tag(Logger::Level level)
        {
            switch (level)
            {
            case Logger::Level::trace:
                return "trace";
            case Logger::Level::info:
                return "info";
            case Logger::Level::warn:
                return "warning";
            case Logger::Level::error:
                return "error";
            case Logger::Level::off:
                break;
            }
            // Level off has no tag, so such a message would print as "[] message".
            return "";
        }
    } // namespace

    void Logger::set_level(Level level)
    {
        current_level.store(level);
    }

    Logger::Level Logger::level()
    {
        // A relaxed load is enough because the level guards no other data; a change takes effect
        // for later calls.
        return current_level.load(std::memory_order_relaxed);
    }

    Logger::Sink Logger::set_sink(Sink sink)
    {
        std::lock_guard<std::mutex> lock{sink_mutex};
        // After the swap the parameter holds the previous sink, which is returned; an empty sink
        // makes emit fall back to standard error.
        std::swap(current_sink, sink);
        return sink;
    }

    void Logger::emit(Level message_level, absl::string_view message)
    {
        std::lock_guard<std::mutex> lock{sink_mutex};
        if (current_sink)
        {
            // The sink runs under sink_mutex, which is not recursive, so a sink that logs would
            // block on the same lock.
            current_sink(message_level, message);
            return;
        }
        // std::cerr is unit-buffered by default, so '\n' is enough for each line to appear at
        // once.
        std::cerr << "[" << level_tag(message_level) << "] " << message << '\n';
    }
} // namespace orvel
