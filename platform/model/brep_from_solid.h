#pragma once

#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep.h"

namespace orvel
{
    /// Dihedral angle, in degrees, above which an edge between two boundary
    /// triangles separates two Surfaces in create_brep_from_tetrahedral_solid:
    /// the faces of a box are kept apart, a cylinder side meshed with at least
    /// 16 segments around stays one Surface.
    inline constexpr double default_sharp_angle_degrees = 30.;

    /// A one-Block model of a tetrahedral solid, its boundary cut into
    /// Surfaces along sharp edges:
    /// - the Block's mesh is a copy of the solid (vertices, tetrahedra in order
    ///   with their local vertex order, adjacencies computed; attributes are
    ///   not copied), and unique vertex v is solid vertex v for every v;
    /// - the boundary triangles (polyhedron facets without neighbour, in the
    ///   facet's vertex order, so outward for positively oriented tetrahedra)
    ///   are grouped into Surfaces by flood fill across the edges that are not
    ///   sharp. An edge shared by two boundary triangles is sharp when the
    ///   angle between their normals exceeds sharp_angle_degrees (an edge of a
    ///   triangle of zero area is never sharp); an edge on more or fewer than
    ///   two boundary triangles (non-manifold boundary) always separates;
    /// - Lines are the chains of edges between two different Surfaces, cut at
    ///   the Corners; Corners are the vertices where the number of such edges
    ///   is not 2 (where three or more Surfaces meet), plus one vertex on each
    ///   closed chain without any (the first vertex met in it), so that every
    ///   Line runs from a Corner to a Corner (the same one for a closed Line);
    /// - each Surface bounds the Block, each Line bounds the Surfaces along it
    ///   and each Corner bounds the Lines that end at it; every component mesh
    ///   vertex is mapped to the unique vertex of its solid vertex.
    /// Surfaces come in order of their first boundary triangle (by polyhedron
    /// then local facet), Lines in the order they are walked (from the Corners
    /// by increasing vertex, then the closed chains), Corners by increasing
    /// vertex. Surfaces are TriangulatedSurface3D with adjacencies computed.
    /// Runs in time linear in the size of the solid (hashing).
    ///
    /// Throws QuenmarException "[create_brep_from_tetrahedral_solid] ..."
    /// when the solid holds no tetrahedron or the angle is not between 0 and
    /// 180 degrees, and the adjacency's QuenmarException
    /// "[SolidMeshBuilder::compute_polyhedron_adjacencies] ..." naming the
    /// tetrahedra when two have the same vertices or three share a triangle;
    /// no model is built then.
    QUENMAR_MODEL_API BRep create_brep_from_tetrahedral_solid(
        const TetrahedralSolid<3>& solid,
        double sharp_angle_degrees = default_sharp_angle_degrees);
}  // namespace orvel
