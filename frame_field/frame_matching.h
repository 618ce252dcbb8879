#pragma once

#include <array>
#include <memory>

#include "frame_field/frame.h"

namespace orvel
{
    class FrameMatching;

    /// Matches every axis i of `frame_a` with the direction j of `frame_b`
    /// whose normalised dot product s with A's normalised direction i has the
    /// largest |s|; of equal |s| the lower j wins, and a NaN never wins. The
    /// sign is +1 for s > 0, -1 otherwise. Lengths play no part: scaling
    /// either frame by positive numbers changes nothing.
    ///
    /// An axis of A that nothing matches (every dot product exactly zero,
    /// possible only when B's directions do not span space) keeps axis i
    /// itself with sign +1, so every entry is a valid axis and sign.
    ///
    /// Throws QuenmarException "[Point::operator/] Cannot divide Point by
    /// something close to zero" when a direction of either frame has a length
    /// not above 1e-30 or a NaN length.
    VESSARI_FRAME_FIELD_API FrameMatching match_frames(
        const Frame<3>& frame_a, const Frame<3>& frame_b);

    /// For two frames A and B, which axis of B each axis of A corresponds to
    /// (the direction of B most nearly parallel or antiparallel to it) and
    /// whether it points the same way (+1) or the opposite way (-1). Made by
    /// match_frames. The matched axes need not form a permutation.
    ///
    /// Movable, not copyable; a moved-from matching may only be destroyed or
    /// assigned to.
    class VESSARI_FRAME_FIELD_API FrameMatching
    {
        friend FrameMatching match_frames(
            const Frame<3>& frame_a, const Frame<3>& frame_b);

    public:
        ~FrameMatching();
        FrameMatching(FrameMatching&& other) noexcept;
        FrameMatching& operator=(FrameMatching&& other) noexcept;
        FrameMatching(const FrameMatching&) = delete;
        FrameMatching& operator=(const FrameMatching&) = delete;

        /// Axis of B matched to axis i of A, in 0..2. Unchecked: i must be below 3.
        local_index_t axis(local_index_t i) const;
        /// +1 if B's matched direction points like A's direction i, -1 otherwise.
        /// Unchecked: i must be below 3.
        signed_index_t sign(local_index_t i) const;

        /// Carries a frame from A's axis order into B's: starting from the
        /// identity, direction axis(i) of the result is set to sign(i) times
        /// direction i of `frame`, for i = 0, 1, 2 in order (a later i
        /// overwrites an earlier one naming the same axis; an axis named by no
        /// i keeps its identity direction). Applied to A itself, this gives B
        /// when B is A with its axes permuted and some of them reversed.
        Frame<3> apply(const Frame<3>& frame) const;
        /// Carries three values indexed by B's axes into A's order:
        /// result[i] = sign(i) * values[axis(i)].
        std::array<double, 3> apply(const std::array<double, 3>& values) const;

    private:
        struct Impl;
        explicit FrameMatching(std::unique_ptr<Impl> impl);

        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
