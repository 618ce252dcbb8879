#pragma once

#include <absl/types/optional.h>

#include <array>

#include "frame_field/frame_matching.h"

namespace orvel
{
    namespace detail
    {
        /// The axes and signs of a frame matching held by value, for tables
        /// with one matching per edge (a FrameMatching owns a heap record).
        struct AxisMatching
        {
            AxisMatching() = default;
            explicit AxisMatching(const FrameMatching& matching);

            /// As the value form of FrameMatching::apply:
            /// result[i] = sign[i] * values[axis[i]].
            std::array<double, 3> apply(const std::array<double, 3>& values) const
            {
                return {{sign[0] * values[axis[0]], sign[1] * values[axis[1]],
                         sign[2] * values[axis[2]]}};
            }

            // Unmatched axes keep these entries: themselves, same way.
            std::array<local_index_t, 3> axis{{0, 1, 2}};
            std::array<signed char, 3> sign{{1, 1, 1}};
        };

        /// The matching of the second frame to the first, when this one
        /// matches each axis of the second frame once: axis[i] goes back to
        /// i with the same sign. Empty when two axes share a match.
        absl::optional<AxisMatching> inverse_matching(const AxisMatching& matching);

        /// The directions of a frame, in axis order.
        std::array<Vector<3>, 3> frame_directions(const Frame<3>& frame);

        /// The directions of a frame normalised, as match_frames takes them.
        /// Throws QuenmarException "[Point::operator/] Cannot divide Point by
        /// something close to zero" for a length not above 1e-30 or NaN.
        std::array<Vector<3>, 3> unit_directions(const Frame<3>& frame);

        /// match_frames on directions normalised beforehand, so that a
        /// vertex met by many edges has its frame normalised once.
        AxisMatching match_unit_directions(
            const std::array<Vector<3>, 3>& unit_a, const std::array<Vector<3>, 3>& unit_b);
    }  // namespace detail
}  // namespace orvel
