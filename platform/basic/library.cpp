/*
 * Runs a library's do_initialize at most once per object, logging its name at trace level first.
 */
#include "platform/basic/library.h"

#include "platform/basic/logger.h"

namespace orvel
{
    Library::Library() = default;
    Library::~Library() = default;

    void Library::call_initialize(absl::string_view name)
    {
        if (initialized_)
        {
            return;
        }
        Logger::log_trace("Initializing library ", name);
        do_initialize();
        // Set only after do_initialize returns, so if it throws, a later call tries again.
        initialized_ = true;
    }
} // namespace orvel
