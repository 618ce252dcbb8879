#pragma once

#include <absl/strings/string_view.h>

#include "platform/basic/singleton.h"

namespace orvel
{
    /// A library class: initialised once per process through call_initialize.
    class QUENMAR_BASIC_API Library : public Singleton
    {
    public:
        ~Library() override;

    protected:
        Library();
        /// Runs do_initialize the first time it is called on this object;
        /// later calls do nothing.
        void call_initialize(absl::string_view name);

    private:
        virtual void do_initialize() = 0;

        bool initialized_{false};
    };
} // namespace orvel
