#pragma once

#include <cmath>
#include <tuple>

#include "platform/geometry/quenmar_geometry_export.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/triangle.h"

namespace orvel
{
    /// Euclidean distance between two points.
    template <index_t dimension>
    double point_point_distance(const Point<dimension>& point0, const Point<dimension>& point1)
    {
        return Vector<dimension>{point0, point1}.length();
    }

    /// The point of the segment nearest to the point. A segment of zero length
    /// gives its vertex 0.
    template <index_t dimension>
    QUENMAR_GEOMETRY_API Point<dimension> point_segment_projection(
        const Point<dimension>& point, const Segment<dimension>& segment);

    /// Distance from the point to the nearest point of the segment.
    template <index_t dimension>
    QUENMAR_GEOMETRY_API double point_segment_distance(
        const Point<dimension>& point, const Segment<dimension>& segment);

    /// Distance from the point to the (filled) triangle, and the nearest point
    /// of the triangle. In 3D the point need not lie in the triangle's plane. A
    /// point inside a 2D triangle gives 0 and itself. A degenerate triangle is
    /// measured as the segment or point it collapses to.
    template <index_t dimension>
    QUENMAR_GEOMETRY_API std::tuple<double, Point<dimension>> point_triangle_distance(
        const Point<dimension>& point, const Triangle<dimension>& triangle);

    /// Distance from the point to the (solid) tetrahedron, and the nearest
    /// point: 0 and the point itself when it lies inside. A flat tetrahedron is
    /// measured as the union of its facets.
    QUENMAR_GEOMETRY_API std::tuple<double, Point<3>> point_tetrahedron_distance(
        const Point<3>& point, const Tetrahedron& tetrahedron);
} // namespace orvel
