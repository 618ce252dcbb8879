/*
 * Redirects the Logger to an in-memory list for the lifetime of a LogCapture. The constructor sets
 * the level and installs a sink that appends each message's level and text under a mutex.
 * messages() copies the list out under the same mutex, and the destructor puts the earlier sink
 * and level back.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/basic/logger.h"

namespace orvel
{
    namespace test
    {
        /// Collects every logged message while it lives, at the given level
        /// and above; restores the previous sink and level afterwards.
        class LogCapture
        {
        public:
            explicit LogCapture(Logger::Level level = Logger::Level::trace)
                : previous_level_{Logger::level()}
            {
                Logger::set_level(level);
                // The sink captures this, so the object can be neither copied nor moved; set_sink
                // hands back the sink it replaces, kept for the destructor.
                previous_sink_ = Logger::set_sink([this](Logger::Level message_level,
                                                      absl::string_view message) {
                    std::lock_guard<std::mutex> lock{mutex_};
                    messages_.emplace_back(message_level, std::string{message});
                });
            }
            ~LogCapture()
            {
                Logger::set_sink(std::move(previous_sink_));
                Logger::set_level(previous_level_);
            }
            LogCapture(const LogCapture&) = delete;
            LogCapture& operator=(const LogCapture&) = delete;

            std::vector<std::pair<Logger::Level, std::string>> messages() const
            {
                std::lock_guard<std::mutex> lock{mutex_};
                return messages_;
            }

        private:
            Logger::Level previous_level_;
            Logger::Sink previous_sink_;
            // Mutable so that the const messages() can lock it.
            mutable std::mutex mutex_;
            std::vector<std::pair<Logger::Level, std::string>> messages_;
        };
    } // namespace test
} // namespace orvel
