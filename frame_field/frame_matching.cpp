/*
 * Matches the axes of two frames and carries frames and per-axis values between their orders.
 * match_frames normalises both frames' directions, lets detail::match_unit_directions pick, for
 * each axis of A, the direction of B with the largest absolute dot product, and copies the result
 * into the Impl that FrameMatching hides. detail::AxisMatching holds the same axes and signs in a
 * plain form. inverse_matching reverses a matching only when its axes form a permutation.
 */
#include "frame_field/frame_matching.h"

#include "frame_field/detail/axis_matching.h"

#include <cmath>

namespace orvel
{
    struct FrameMatching::Impl
    {
        // Unmatched axes keep these entries: themselves, same way.
        std::array<local_index_t, 3> axis{{0, 1, 2}};
        std::array<signed_index_t, 3> sign{{1, 1, 1}};
    };

    FrameMatching::FrameMatching(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

    FrameMatching::~FrameMatching() = default;

    FrameMatching::FrameMatching(FrameMatching&& other) noexcept = default;

    FrameMatching& FrameMatching::operator=(FrameMatching&& other) noexcept = default;

    local_index_t FrameMatching::axis(local_index_t i) const
    {
        return impl_->axis[i];
    }

    signed_index_t FrameMatching::sign(local_index_t i) const
    {
        return impl_->sign[i];
    }

    Frame<3> FrameMatching::apply(const Frame<3>& frame) const
    {
        Frame<3> result;
        for (local_index_t i = 0; i < 3; i++)
        {
            // Example: with axis {1, 0, 2} and sign {1, -1, 1}, result direction 1 is frame
            // direction 0 and result direction 0 is minus frame direction 1.
            result.set_direction(impl_->axis[i], frame.direction(i) * impl_->sign[i]);
        }
        return result;
    }

    std::array<double, 3> FrameMatching::apply(const std::array<double, 3>& values) const
    {
        std::array<double, 3> result;
        for (local_index_t i = 0; i < 3; i++)
        {
            // This overload reads in the opposite direction from the Frame one. With axis {1, 0,
            // 2}, sign {1, -1, 1} and values {a, b, c}, the result is {b, -a, c}.
            result[i] = impl_->sign[i] * values[impl_->axis[i]];
        }
        return result;
    }

    namespace detail
    {
        AxisMatching::AxisMatching(const FrameMatching& matching)
        {
            for (local_index_t i = 0; i < 3; i++)
            {
                axis[i] = matching.axis(i);
                // Signs are only ever +1 or -1, so the narrowing cast keeps them exactly.
                sign[i] = static_cast<signed char>(matching.sign(i));
            }
        }

        absl::optional<AxisMatching> inverse_matching(const AxisMatching& matching)
        {
            // When the matching is a permutation, each j in 0..2 is reached exactly once, so all
            // three entries of inverse are overwritten.
            AxisMatching inverse;
            std::array<bool, 3> reached{{false, false, false}};
            for (local_index_t i = 0; i < 3; i++)
            {
                const auto j = matching.axis[i];
                // j > 2 guards the index into reached. A repeated j means two axes map onto one,
                // and that has no inverse.
                if (j > 2 || reached[j])
                {
                    return absl::nullopt;
                }
                reached[j] = true;
                inverse.axis[j] = i;
                // A sign of -1 reverses a direction and reversing it again restores it, so the
                // inverse keeps the same sign.
                inverse.sign[j] = matching.sign[i];
            }
            return inverse;
        }

        std::array<Vector<3>, 3> frame_directions(const Frame<3>& frame)
        {
            return {{frame.direction(0), frame.direction(1), frame.direction(2)}};
        }

        std::array<Vector<3>, 3> unit_directions(const Frame<3>& frame)
        {
            return {{frame.direction(0).normalize(), frame.direction(1).normalize(),
                     frame.direction(2).normalize()}};
        }

        AxisMatching match_unit_directions(const std::array<Vector<3>, 3>& unit_a,
                                           const std::array<Vector<3>, 3>& unit_b)
        {
            AxisMatching matching;
            for (local_index_t i = 0; i < 3; i++)
            {
                // best starts at 0, so an axis whose dot products are all zero keeps the entries
                // matching held before this loop.
                double best{0};
                for (local_index_t j = 0; j < 3; j++)
                {
                    // Both inputs are unit vectors, so s is the cosine of the angle between them.
                    // For example, s = -0.9 beats 0.5 and gives sign -1.
                    const auto s = unit_b[j].dot(unit_a[i]);
                    // Strict comparison: the lower j wins ties and NaN never
                    // wins. Selections rather than a branch: which j wins is
                    // not predictable.
                    const bool wins = std::fabs(s) > best;
                    matching.axis[i] = wins ? j : matching.axis[i];
                    matching.sign[i] = wins ? (s > 0 ? 1 : -1) : matching.sign[i];
                    best = wins ? std::fabs(s) : best;
                }
            }
            return matching;
        }
    }  // namespace detail

    FrameMatching match_frames(const Frame<3>& frame_a, const Frame<3>& frame_b)
    {
        const auto matched = detail::match_unit_directions(detail::unit_directions(frame_a),
                                                           detail::unit_directions(frame_b));
        // Impl starts from identity axes and +1 signs, and the loop below overwrites all three
        // entries.
        auto impl = std::make_unique<FrameMatching::Impl>();
        for (local_index_t i = 0; i < 3; i++)
        {
            impl->axis[i] = matched.axis[i];
            impl->sign[i] = matched.sign[i];
        }
        return FrameMatching{std::move(impl)};
    }
} // namespace orvel
