#pragma once

#include <vector>

#include "platform/mesh/solid_mesh.h"

// Quality figures of solid meshes, shared by the example programs and the
// benchmarks.
namespace orvel
{
    /// Signed volume of a polyhedron, positive when its facets turn outward
    /// (see SolidMesh): each facet is cut into triangles around its vertex
    /// mean, each triangle closed into a tetrahedron with the polyhedron's
    /// vertex mean. Exact for tetrahedra and planar-faced hexahedra.
    double polyhedron_signed_volume(const SolidMesh<3>& solid, index_t polyhedron);

    /// Scaled Jacobian of a hexahedron (VTK order): the smallest, over the
    /// eight corners and the centre, of the determinant of the three unit edge
    /// (or principal axis) directions. 1 for a cube, at most 0 for an
    /// inverted or degenerate corner (a zero-length edge counts as 0).
    double hexahedron_scaled_jacobian(const SolidMesh<3>& solid, index_t hexahedron);

    struct SolidQuality
    {
        index_t nb_hexahedra{0};
        /// Sum of the signed volumes of every polyhedron.
        double volume{0};
        /// Smallest scaled Jacobian over the hexahedra; 1, and meaningless,
        /// when nb_hexahedra is 0.
        double worst_scaled_jacobian{1};
        /// Hexahedra whose scaled Jacobian is not positive.
        index_t nb_inverted{0};
    };

    /// The figures over the polyhedra p for which counted[p] is true, or
    /// over every polyhedron when `counted` is empty (else it holds one flag
    /// per polyhedron).
    SolidQuality solid_quality(const SolidMesh<3>& solid, const std::vector<bool>& counted = {});
} // namespace orvel
