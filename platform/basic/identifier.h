/*
 * Pairs a uuid with an owned name. A default-constructed Identifier gets a fresh random uuid from
 * uuid's constructor and an empty name; either can be replaced later.
 */
#pragma once

#include <string>

#include <absl/strings/string_view.h>

#include "platform/basic/uuid.h"

namespace orvel
{
    /// A component's identity: a uuid and an optional name.
    class QUENMAR_BASIC_API Identifier
    {
    public:
        const uuid& id() const
        {
            return id_;
        }
        absl::string_view name() const
        {
            // The view points into name_, so it dangles once set_name replaces the name or the
            // Identifier is destroyed.
            return name_;
        }
        void set_id(const uuid& id)
        {
            id_ = id;
        }
        void set_name(absl::string_view name)
        {
            name_ = std::string{name};
        }

    private:
        uuid id_;
        std::string name_;
    };
} // namespace orvel
