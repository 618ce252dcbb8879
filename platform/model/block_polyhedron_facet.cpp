/*
 * Finds the Block polyhedron facets lying on a Surface polygon by comparing unique vertices. The
 * polygon's vertices are first turned into unique vertices. The polyhedra around the Block's
 * copies of the first unique vertex become the candidates. Every facet of each candidate is then
 * matched against the whole list, and a match also yields the facet's Block vertices in polygon
 * order.
 */
#include "platform/model/block_polyhedron_facet.h"

#include "platform/model/detail/component_element_search.h"

namespace orvel
{
    std::vector<BlockPolyhedronFacet> block_vertices_from_surface_polygon(
        const BRep& brep, const Block3D& block, const Surface3D& surface, index_t polygon)
    {
        const auto& surface_mesh = surface.mesh();
        const auto polygon_vertices = surface_mesh.polygon_vertices(polygon);
        const auto targets =
            detail::unique_vertices(brep, surface.component_id(), polygon_vertices);
        // An empty list means some polygon vertex has no unique vertex, so no facet can match.
        if (targets.empty())
        {
            return {};
        }
        const auto& mesh = block.mesh();
        const auto block_id = block.component_id();
        // Candidates: the polyhedra around any Block vertex of the polygon's
        // first unique vertex (a Block may hold several copies of it).
        absl::InlinedVector<index_t, 20> polyhedra;
        for (const auto vertex : brep.component_mesh_vertices(targets[0], block.id()))
        {
            for (const auto polyhedron : mesh.polyhedra_around_vertex(vertex))
            {
                polyhedra.push_back(polyhedron);
            }
        }
        // Sorting and then removing duplicates gives the result its increasing polyhedron order,
        // and a polyhedron shared by two copies of the vertex is tested only once.
        std::sort(polyhedra.begin(), polyhedra.end());
        polyhedra.erase(std::unique(polyhedra.begin(), polyhedra.end()), polyhedra.end());

        std::vector<BlockPolyhedronFacet> result;
        for (const auto polyhedron : polyhedra)
        {
            const auto facets = mesh.polyhedron_facets_vertices(polyhedron);
            for (index_t facet = 0; facet < facets.size(); facet++)
            {
                PolyhedronFacetVertices vertices(targets.size());
                if (detail::match_unique_vertices(brep, block_id, facets[facet], targets, vertices))
                {
                    result.push_back({PolyhedronFacet{polyhedron, facet}, vertices});
                }
            }
        }
        return result;
    }
} // namespace orvel
