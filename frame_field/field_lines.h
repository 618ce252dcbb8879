#pragma once

#include <memory>

#include "frame_field/vessari_frame_field_export.h"
#include "platform/basic/common.h"

namespace orvel
{
    class FrameField;
    template <index_t dimension>
    class EdgedCurve;

    /// Traces short streamlines of a frame field along the frame axes.
    ///
    /// Each line starts at a merged-solid vertex and makes 10 steps of half the
    /// mean edge length, carrying its axis from frame to frame through frame
    /// matchings; a line is dropped as soon as its nearest vertex lies on the
    /// solid's border or on an earlier line (along the matched axis). A
    /// per-vertex, per-axis distance table spaces the lines: a vertex with a
    /// line within twice the mean edge length along an axis seeds no line
    /// along that axis. The table persists across calls.
    class VESSARI_FRAME_FIELD_API FieldLines
    {
    public:
        /// Builds the nearest-neighbour search and the distance table. The
        /// FrameField object itself must outlive this object and stay in place
        /// (not moved from); its solid must not change, its frames may.
        explicit FieldLines(const FrameField& frame_field);
        FieldLines(const FieldLines&) = delete;
        FieldLines& operator=(const FieldLines&) = delete;
        ~FieldLines();

        /// A new curve holding every accepted line: 11 points in traced order,
        /// the seed first, joined by 10 edges. Updates the distance table, so a
        /// second call only traces where the first left room.
        ///
        /// Throws QuenmarException "[Point::operator/] Cannot divide Point by
        /// something close to zero" when a step meets a frame with a direction
        /// of length not above 1e-30.
        std::unique_ptr<EdgedCurve<3>> compute_lines();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
