#pragma once

#include <array>

#include "platform/geometry/bounding_box.h"

namespace orvel
{
    /// The tetrahedron of four points, held by value.
    class QUENMAR_GEOMETRY_API Tetrahedron
    {
    public:
        Tetrahedron(const Point<3>& point0, const Point<3>& point1, const Point<3>& point2,
            const Point<3>& point3)
            : vertices_{{point0, point1, point2, point3}}
        {
        }
        explicit Tetrahedron(const std::array<Point<3>, 4>& vertices) : vertices_(vertices) {}

        const std::array<Point<3>, 4>& vertices() const
        {
            return vertices_;
        }
        /// (v1 - v0) . ((v2 - v0) x (v3 - v0)) / 6: positive when v3 lies on
        /// the side that the normal of the triangle (v0, v1, v2) points to.
        double signed_volume() const;
        double volume() const;
        Point<3> barycenter() const;
        BoundingBox<3> bounding_box() const;

    private:
        std::array<Point<3>, 4> vertices_;
    };
} // namespace orvel
