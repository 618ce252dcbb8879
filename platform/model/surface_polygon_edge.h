#pragma once

#include <array>
#include <vector>

#include "platform/mesh/mesh_element.h"
#include "platform/model/brep.h"

namespace orvel
{
    /// A polygon edge of a Surface mesh that lies on a Line edge.
    struct SurfacePolygonEdge
    {
        PolygonEdge polygon_edge;
        /// The Surface-mesh vertices of the polygon edge, listed as the Line
        /// edge's ends: vertices[k] has the unique vertex of edge end k.
        std::array<index_t, 2> vertices;
    };

    /// Every polygon edge of the Surface mesh whose ends have the same unique
    /// vertices as the Line edge, by increasing polygon then local edge: one
    /// for a Line on the Surface's border, two for a Line inside the Surface,
    /// none when the edge is not on the Surface.
    QUENMAR_MODEL_API std::vector<SurfacePolygonEdge> surface_vertices_from_line_edge(
        const BRep& brep, const Surface3D& surface, const Line3D& line, index_t edge);
} // namespace orvel
