#pragma once

#include <array>

#include "frame_field/vessari_frame_field_export.h"
#include "platform/basic/common.h"
#include "platform/geometry/point.h"

namespace orvel
{
    /// Three directions in space, one per local axis: the value a frame field
    /// stores per vertex. The directions need not be unit, orthogonal or
    /// distinct (sums and scalings of frames are frames too). Instantiated for
    /// dimension 3 only.
    template <index_t dimension>
    class VESSARI_FRAME_FIELD_API Frame
    {
    public:
        /// The identity: direction i is the i-th unit vector.
        Frame();
        /// The given directions, in axis order.
        explicit Frame(const std::array<Vector<dimension>, dimension>& directions);

        /// Direction of the given axis.
        /// Throws std::out_of_range if axis >= dimension.
        const Vector<dimension>& direction(local_index_t axis) const;
        /// Replaces the direction of one axis.
        /// Throws std::out_of_range if axis >= dimension; the frame is then unchanged.
        void set_direction(local_index_t axis, const Vector<dimension>& direction);

        /// Axis-wise sum of the directions of both frames.
        Frame operator+(const Frame& other) const;
        /// Every direction multiplied by the number.
        Frame operator*(double multiplier) const;

    private:
        std::array<Vector<dimension>, dimension> directions_;
    };
} // namespace orvel
