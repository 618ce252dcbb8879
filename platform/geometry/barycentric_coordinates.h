#pragma once

#include <array>

#include "platform/geometry/quenmar_geometry_export.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/triangle.h"

namespace orvel
{
    // Barycentric coordinates lambda of a point in an element: one per vertex,
    // in vertex order, summing to 1, with sum_k lambda[k] * vertex[k] equal to
    // the point (to its projection on the element's line or plane when it lies
    // off it). Coordinates are not clamped: a point outside the element gets
    // negative ones, so they extrapolate. A degenerate element throws
    // QuenmarException: a segment whose length, a triangle whose doubled area
    // or a tetrahedron whose six-fold volume is not above 1e-30.

    /// (1 - t, t), t being the parameter of the point's projection along the
    /// segment (0 at vertex 0, 1 at vertex 1).
    template <index_t dimension>
    QUENMAR_GEOMETRY_API std::array<double, 2> segment_barycentric_coordinates(
        const Point<dimension>& point, const Segment<dimension>& segment);

    template <index_t dimension>
    QUENMAR_GEOMETRY_API std::array<double, 3> triangle_barycentric_coordinates(
        const Point<dimension>& point, const Triangle<dimension>& triangle);

    QUENMAR_GEOMETRY_API std::array<double, 4> tetrahedron_barycentric_coordinates(
        const Point<3>& point, const Tetrahedron& tetrahedron);
} // namespace orvel
