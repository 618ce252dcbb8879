/*
 * Declares the 128-bit uuid, stored as two 64-bit halves, with equality, a total order and Abseil
 * hashing over both halves. This lets it key ordered and hashed containers.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <absl/hash/hash.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Random 128-bit identifier of a model component.
    class QUENMAR_BASIC_API uuid
    {
    public:
        /// A new random identifier (version 4 layout).
        uuid();

        /// Canonical 8-4-4-4-12 hexadecimal text.
        std::string string() const;

        bool operator==(const uuid& other) const
        {
            return high_ == other.high_ && low_ == other.low_;
        }
        bool operator!=(const uuid& other) const
        {
            return !(*this == other);
        }
        bool operator<(const uuid& other) const
        {
            // Compares high_ first and then low_, which is the same order as comparing the
            // string() texts.
            return high_ != other.high_ ? high_ < other.high_ : low_ < other.low_;
        }

        template <typename H>
        friend H AbslHashValue(H h, const uuid& id)
        {
            // Hashes exactly the two halves that operator== compares, so equal uuids always hash
            // equally.
            return H::combine(std::move(h), id.high_, id.low_);
        }

    private:
        // Holds the first 16 hexadecimal digits of string(), including the version nibble; low_
        // holds the last 16.
        std::uint64_t high_;
        std::uint64_t low_;
    };

    QUENMAR_BASIC_API std::ostream& operator<<(std::ostream& out, const uuid& id);
} // namespace orvel
