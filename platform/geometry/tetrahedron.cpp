/*
 * Computes the tetrahedron's signed and unsigned volume, its centroid and its bounding box from
 * the four vertices it holds.
 */
#include "platform/geometry/tetrahedron.h"

#include <cmath>

namespace orvel
{
    double Tetrahedron::signed_volume() const
    {
        const Vector<3> edge1{vertices_[0], vertices_[1]};
        const Vector<3> edge2{vertices_[0], vertices_[2]};
        const Vector<3> edge3{vertices_[0], vertices_[3]};
        // The scalar triple product is six times the volume. With unit edges along x, y and z it
        // is 1, so the result is 1/6.
        return edge1.dot(edge2.cross(edge3)) / 6.;
    }

    double Tetrahedron::volume() const
    {
        return std::fabs(signed_volume());
    }

    Point<3> Tetrahedron::barycenter() const
    {
        return (vertices_[0] + vertices_[1] + vertices_[2] + vertices_[3]) * 0.25;
    }

    BoundingBox<3> Tetrahedron::bounding_box() const
    {
        BoundingBox<3> box;
        box.add_points(vertices_);
        return box;
    }
} // namespace orvel
