/*
 * Defines the 2D and 3D specializations of derivative_direction as lookup tables of integer grid
 * steps, one per direction index. Each table is a function-local static built on the first call,
 * and entries are returned by reference, valid for the rest of the program. An index past the
 * table throws instead of reading beyond it.
 */
#include "scalar_function/derivative_directions.h"

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        // Indices 0 and 1 are the axis steps, and 2 and 3 are the diagonals (1, 1) and (1, -1).
        template <>
        const std::array<int, 2>& derivative_direction<2>(local_index_t direction)
        {
            static const std::array<std::array<int, 2>, 4> directions{
                {{1, 0}, {0, 1}, {1, 1}, {1, -1}}};
            // The table holds 4 entries, so any direction from 4 upward throws.
            if (direction >= directions.size())
            {
                throw QuenmarException{
                    "Only four directional derivatives have been implemented for the 2D "
                    "case."};
            }
            return directions[direction];
        }

        template <>
        const std::array<int, 3>& derivative_direction<3>(local_index_t direction)
        {
            // Thirteen steps: the three axes, then the +1 and -1 diagonals of the axis pairs (x,
            // y), (x, z) and (y, z), then the four space diagonals with x = +1.
            static const std::array<std::array<int, 3>, 13> directions{{{1, 0, 0},
                                                                        {0, 1, 0},
                                                                        {0, 0, 1},
                                                                        {1, 1, 0},
                                                                        {1, -1, 0},
                                                                        {1, 0, 1},
                                                                        {1, 0, -1},
                                                                        {0, 1, 1},
                                                                        {0, 1, -1},
                                                                        {1, 1, 1},
                                                                        {1, 1, -1},
                                                                        {1, -1, 1},
                                                                        {1, -1, -1}}};
            // Any direction from 13 upward throws.
            if (direction >= directions.size())
            {
                throw QuenmarException{
                    "Only thirteen directional derivatives have been implemented for the "
                    "3D "
                    "case."};
            }
            return directions[direction];
        }
    }  // namespace detail
}  // namespace orvel
