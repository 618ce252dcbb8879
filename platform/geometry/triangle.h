#pragma once

#include <array>

#include <absl/types/optional.h>

#include "platform/geometry/bounding_box.h"

namespace orvel
{
    /// The triangle of three points, held by value, in dimension 2 or 3.
    template <index_t dimension>
    class QUENMAR_GEOMETRY_API Triangle
    {
        static_assert(dimension == 2 || dimension == 3, "Triangles live in 2D or 3D");

    public:
        Triangle(const Point<dimension>& point0, const Point<dimension>& point1,
            const Point<dimension>& point2)
            : vertices_{{point0, point1, point2}}
        {
        }
        explicit Triangle(const std::array<Point<dimension>, 3>& vertices)
            : vertices_(vertices)
        {
        }

        const std::array<Point<dimension>, 3>& vertices() const
        {
            return vertices_;
        }
        Point<dimension> barycenter() const;
        /// Unsigned area.
        double area() const;
        BoundingBox<dimension> bounding_box() const;

        /// Unit normal (v1 - v0) x (v2 - v0) / |...|, oriented by the vertex
        /// order (counter-clockwise seen from its tip). Empty for a degenerate
        /// triangle, whose cross product has a length not above 1e-30.
        template <index_t d = dimension, std::enable_if_t<d == 3, int> = 0>
        absl::optional<Vector<3>> normal() const
        {
            const auto cross = Vector<3>{vertices_[0], vertices_[1]}.cross(
                Vector<3>{vertices_[0], vertices_[2]});
            const double length = cross.length();
            if (!(length > 1e-30))
            {
                return absl::nullopt;
            }
            return cross / length;
        }

    private:
        std::array<Point<dimension>, 3> vertices_;
    };

    using Triangle2D = Triangle<2>;
    using Triangle3D = Triangle<3>;
} // namespace orvel
