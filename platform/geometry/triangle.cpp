/*
 * Computes the centroid, unsigned area and bounding box of a triangle, and builds the 2D and 3D
 * versions only.
 */
#include "platform/geometry/triangle.h"

#include <cmath>

namespace orvel
{
    template <index_t dimension>
    Point<dimension> Triangle<dimension>::barycenter() const
    {
        // The centroid is the mean of the three vertices.
        return (vertices_[0] + vertices_[1] + vertices_[2]) * (1. / 3.);
    }

    template <index_t dimension>
    double Triangle<dimension>::area() const
    {
        const Vector<dimension> edge1{vertices_[0], vertices_[1]};
        const Vector<dimension> edge2{vertices_[0], vertices_[2]};
        if constexpr (dimension == 2)
        {
            // In 2D only the z component of the cross product is nonzero. Edges (2,0) and (0,3)
            // give 0.5 * |6| = 3.
            return 0.5
                   * std::fabs(edge1.value(0) * edge2.value(1)
                               - edge1.value(1) * edge2.value(0));
        }
        else
        {
            // In 3D half the length of the cross product is the area, for either vertex order.
            return 0.5 * edge1.cross(edge2).length();
        }
    }

    template <index_t dimension>
    BoundingBox<dimension> Triangle<dimension>::bounding_box() const
    {
        BoundingBox<dimension> box;
        box.add_points(vertices_);
        return box;
    }

    template class QUENMAR_GEOMETRY_API Triangle<2>;
    template class QUENMAR_GEOMETRY_API Triangle<3>;
} // namespace orvel
