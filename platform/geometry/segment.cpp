/*
 * Defines the segment's midpoint and bounding box, and builds Segment for dimensions 1, 2 and 3
 * only.
 */
#include "platform/geometry/segment.h"

namespace orvel
{
    template <index_t dimension>
    Point<dimension> Segment<dimension>::barycenter() const
    {
        // The midpoint is the mean of the two vertices: (0,0) and (2,4) give (1,2).
        return (vertices_[0] + vertices_[1]) * 0.5;
    }

    template <index_t dimension>
    BoundingBox<dimension> Segment<dimension>::bounding_box() const
    {
        BoundingBox<dimension> box;
        box.add_points(vertices_);
        return box;
    }

    template class QUENMAR_GEOMETRY_API Segment<1>;
    template class QUENMAR_GEOMETRY_API Segment<2>;
    template class QUENMAR_GEOMETRY_API Segment<3>;
} // namespace orvel
