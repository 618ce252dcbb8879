/*
 * Finds the Surface-mesh polygon edges lying on one Line edge by going through unique vertices. It
 * takes the unique vertices of the Line edge's ends, gathers every polygon around the Surface-mesh
 * copies of the first end, and keeps each local edge of those polygons whose two ends match both
 * targets, with its vertices ordered as the Line edge's ends.
 */
#include "platform/model/surface_polygon_edge.h"

#include "platform/model/detail/component_element_search.h"

namespace orvel
{
    std::vector<SurfacePolygonEdge> surface_vertices_from_line_edge(
        const BRep& brep, const Surface3D& surface, const Line3D& line, index_t edge)
    {
        const auto& edge_vertices = line.mesh().edge_vertices(edge);
        const auto targets = detail::unique_vertices(brep, line.component_id(), edge_vertices);
        if (targets.empty())
        {
            return {};
        }
        const auto& mesh = surface.mesh();
        const auto surface_id = surface.component_id();
        absl::InlinedVector<index_t, 10> polygons;
        for (const auto vertex : brep.component_mesh_vertices(targets[0], surface.id()))
        {
            for (const auto& polygon_vertex : mesh.polygons_around_vertex(vertex))
            {
                polygons.push_back(polygon_vertex.polygon_id);
            }
        }
        // A polygon around two Surface copies of the same unique vertex would be gathered twice;
        // sorting and removing duplicates scans it once and gives the increasing polygon order.
        std::sort(polygons.begin(), polygons.end());
        polygons.erase(std::unique(polygons.begin(), polygons.end()), polygons.end());

        std::vector<SurfacePolygonEdge> result;
        for (const auto polygon : polygons)
        {
            for (index_t local = 0; local < mesh.nb_polygon_vertices(polygon); local++)
            {
                const PolygonEdge polygon_edge{polygon, local};
                const auto ends = mesh.polygon_edge_vertices(polygon_edge);
                std::array<index_t, 2> vertices;
                if (detail::match_unique_vertices(brep, surface_id, ends, targets, vertices))
                {
                    result.push_back({polygon_edge, vertices});
                }
            }
        }
        return result;
    }
} // namespace orvel
