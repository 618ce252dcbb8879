#pragma once

#include <array>

#include "platform/basic/common.h"
#include "scalar_function/vessari_scalar_function_export.h"

namespace orvel
{
    namespace detail
    {
        /// Number of grid directions, one per pair +-v of non-zero steps with
        /// components -1, 0, +1: (3^d - 1) / 2, that is 4 in 2D and 13 in 3D.
        template <index_t dimension>
        constexpr local_index_t nb_derivative_directions()
        {
            return dimension == 2 ? 4 : 13;
        }

        /// Integer step of direction k: the axis steps first, then the +1 and
        /// -1 diagonals of each pair of axes, then (3D) the space diagonals.
        /// Each step's first non-zero component is +1. Throws QuenmarException
        /// for k >= nb_derivative_directions<dimension>().
        /// Hidden explicitly: GCC exports explicit specializations despite
        /// -fvisibility=hidden.
        template <index_t dimension>
        VESSARI_SCALAR_FUNCTION_NO_EXPORT const std::array<int, dimension>& derivative_direction(
            local_index_t direction);
    }  // namespace detail
}  // namespace orvel
