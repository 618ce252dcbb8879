#pragma once

#include <cstdint>
#include <limits>

#include "platform/basic/quenmar_basic_export.h"

namespace orvel
{
    /// Index of a vertex, element, constraint or matrix column.
    using index_t = std::uint32_t;
    /// Local index inside an element (a tetrahedron vertex, a frame axis).
    using local_index_t = std::uint8_t;
    using signed_index_t = std::int32_t;

    /// Marks a missing element.
    inline constexpr index_t NO_ID = std::numeric_limits<index_t>::max();
    inline constexpr local_index_t NO_LID = std::numeric_limits<local_index_t>::max();

    inline constexpr double GLOBAL_EPSILON = 1e-6;
} // namespace orvel

// Header-only class templates shared by several shared libraries keep default
// visibility so their vtables and type information are unified across the
// process: a dynamic_cast made in one library must succeed on an object made
// in another.
#define ORVEL_TEMPLATE_API __attribute__((visibility("default")))
