#pragma once

#include <array>

#include "platform/geometry/bounding_box.h"

namespace orvel
{
    /// The straight segment between two points, held by value.
    template <index_t dimension>
    class QUENMAR_GEOMETRY_API Segment
    {
    public:
        Segment(const Point<dimension>& point0, const Point<dimension>& point1)
            : vertices_{{point0, point1}}
        {
        }

        /// Vertex 0 then vertex 1.
        const std::array<Point<dimension>, 2>& vertices() const
        {
            return vertices_;
        }
        /// From vertex 0 to vertex 1 (not normalised).
        Vector<dimension> direction() const
        {
            return Vector<dimension>{vertices_[0], vertices_[1]};
        }
        double length() const
        {
            return direction().length();
        }
        Point<dimension> barycenter() const;
        BoundingBox<dimension> bounding_box() const;

    private:
        std::array<Point<dimension>, 2> vertices_;
    };

    using Segment1D = Segment<1>;
    using Segment2D = Segment<2>;
    using Segment3D = Segment<3>;
} // namespace orvel
