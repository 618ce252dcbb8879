/*
 * Generates version 4 uuids from a per-thread 64-bit Mersenne Twister and formats them as
 * 8-4-4-4-12 lowercase hexadecimal.
 */
#include "platform/basic/uuid.h"

#include <random>

#include <absl/strings/str_format.h>

namespace orvel
{
    namespace
    {
        std::uint64_t random_word()
        {
            // One generator per thread, seeded from the system's entropy.
            thread_local std::mt19937_64 generator{[] {
                std::random_device device;
                // Each std::random_device draw is an unsigned int, so two draws are combined into
                // the 64-bit seed, the first shifted into the upper half.
                return (static_cast<std::uint64_t>(device()) << 32) ^ device();
            }()};
            return generator();
        }
    } // namespace

    uuid::uuid() : high_{random_word()}, low_{random_word()}
    {
        // Version 4 and variant 1 bits.
        high_ = (high_ & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
        // The top two bits of low_ become 10, the variant marker; with four bits fixed in high_,
        // 122 bits stay random.
        low_ = (low_ & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    }

    std::string uuid::string() const
    {
        // Example: high_ 0x0123456789AB4CDE prints as "01234567-89ab-4cde" before the two fields
        // taken from low_.
        return absl::StrFormat("%08x-%04x-%04x-%04x-%012x", high_ >> 32,
            (high_ >> 16) & 0xFFFF, high_ & 0xFFFF, low_ >> 48, low_ & 0xFFFFFFFFFFFFULL);
    }

    std::ostream& operator<<(std::ostream& out, const uuid& id)
    {
        return out << id.string();
    }
} // namespace orvel
