#pragma once

#include <memory>

#include "frame_field/vessari_frame_field_export.h"

namespace orvel
{
    class FrameField;

    /// Fills every frame of a FrameField with a smooth field aligned with the
    /// model's Surfaces. Each merged-solid vertex carries the nine band-4
    /// harmonic coefficients of its frame as unknowns of one sparse linear
    /// least-squares system: the coefficients of both ends of every edge
    /// should be equal (weight 1), and at every Surface vertex on no Line they
    /// should describe a frame with one axis along the surface normal
    /// (weight 100), its rotation about the normal left free by two extra
    /// unknowns. After the solve every vertex's coefficients are projected
    /// back to a frame, in parallel.
    ///
    /// The FrameField, its BRep and its solid must outlive the smoother and
    /// must not change while initialize_frame_field runs.
    class VESSARI_FRAME_FIELD_API FrameFieldSmoother
    {
    public:
        /// Enables the edges of the merged solid; computes nothing yet.
        explicit FrameFieldSmoother(FrameField& frame_field);
        FrameFieldSmoother(const FrameFieldSmoother&) = delete;
        FrameFieldSmoother& operator=(const FrameFieldSmoother&) = delete;
        ~FrameFieldSmoother();

        /// Builds and solves the system and overwrites the frame of every
        /// merged-solid vertex. Each call starts from an empty system, so
        /// calling it again gives the same frames as the first call.
        ///
        /// Throws QuenmarException "[Point::operator/] Cannot divide Point by
        /// something close to zero" for a Surface normal with a NaN component,
        /// "[FrameFieldSmoother::solve] Solving failed" when the least-squares
        /// solver does not converge within 10 N iterations. Frames of
        /// constrained vertices are then three copies of their normal, the
        /// others keep their previous values. Throws QuenmarException
        /// "[FrameFieldSmoother::initialize_frame_field] Surface <uuid> has no
        /// unique vertex for its mesh vertex <v>" before any frame changes
        /// when a Surface mesh vertex has no unique vertex.
        void initialize_frame_field();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
