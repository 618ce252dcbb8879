#pragma once

#include <vector>

#include "platform/mesh/mesh_element.h"
#include "platform/model/brep.h"

namespace orvel
{
    /// A facet of a Block mesh polyhedron that lies on a Surface polygon.
    struct BlockPolyhedronFacet
    {
        PolyhedronFacet polyhedron_facet;
        /// The Block-mesh vertices of the facet, listed in the order of the
        /// polygon's vertices: vertices[k] has the unique vertex of polygon
        /// vertex k.
        PolyhedronFacetVertices vertices;
    };

    /// Every polyhedron facet of the Block mesh whose vertices have the same
    /// unique vertices as the Surface polygon, by increasing polyhedron then
    /// local facet: one for a polygon on the Block's border, two for a polygon
    /// of a Surface inside the Block, none when the polygon is not on the
    /// Block (or one of its vertices has no unique vertex).
    QUENMAR_MODEL_API std::vector<BlockPolyhedronFacet> block_vertices_from_surface_polygon(
        const BRep& brep, const Block3D& block, const Surface3D& surface, index_t polygon);
} // namespace orvel
