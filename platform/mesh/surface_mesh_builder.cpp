/*
 * Forwards SurfaceMeshBuilder edits to the private SurfaceMesh methods, as a friend, adding range
 * checks where the mesh has none: the mesh validates polygon creation, while vertex replacement
 * and adjacency setting are checked here. create picks the concrete builder from the mesh's
 * dynamic type, and delete_isolated_vertices runs the vertex removal and the corner renaming in
 * the order they need.
 */
#include "platform/mesh/surface_mesh_builder.h"

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/polygonal_surface_builder.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace orvel
{
    // The same mesh goes to VertexSetBuilder for vertex edits; mesh_ keeps the typed reference for
    // polygon edits.
    template <index_t dimension>
    SurfaceMeshBuilder<dimension>::SurfaceMeshBuilder(SurfaceMesh<dimension>& mesh)
        : VertexSetBuilder<dimension>{mesh}, mesh_(mesh)
    {
    }

    template <index_t dimension>
    SurfaceMeshBuilder<dimension>::~SurfaceMeshBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<SurfaceMeshBuilder<dimension>> SurfaceMeshBuilder<dimension>::create(
        SurfaceMesh<dimension>& mesh)
    {
        // Triangulated surfaces are tried first; a SurfaceMesh of any other kind than these two
        // has no builder and throws.
        if (auto* triangulated = dynamic_cast<TriangulatedSurface<dimension>*>(&mesh))
        {
            return TriangulatedSurfaceBuilder<dimension>::create(*triangulated);
        }
        if (auto* polygonal = dynamic_cast<PolygonalSurface<dimension>*>(&mesh))
        {
            return PolygonalSurfaceBuilder<dimension>::create(*polygonal);
        }
        throw QuenmarException{"[SurfaceMeshBuilder::create] No builder for a ",
                               mesh.type_name()};
    }

    template <index_t dimension>
    index_t SurfaceMeshBuilder<dimension>::create_polygon(
        absl::Span<const index_t> vertices)
    {
        return mesh_.add_polygon(vertices);
    }

    template <index_t dimension>
    index_t SurfaceMeshBuilder<dimension>::create_triangle(
        const std::array<index_t, 3>& vertices)
    {
        // Same path and checks as create_polygon, with the vertex count fixed at 3.
        return mesh_.add_polygon(vertices);
    }

    template <index_t dimension>
    void SurfaceMeshBuilder<dimension>::set_polygon_vertex(
        const PolygonVertex& polygon_vertex, index_t vertex)
    {
        // The new vertex is checked first, then the polygon and local position, so either failure
        // leaves the mesh unchanged.
        detail::check_vertex(vertex, mesh_.nb_vertices(),
                             "[SurfaceMeshBuilder::set_polygon_vertex]");
        if (polygon_vertex.polygon_id >= mesh_.nb_polygons() ||
            polygon_vertex.vertex_id >=
                mesh_.nb_polygon_vertices(polygon_vertex.polygon_id))
        {
            throw QuenmarException{"[SurfaceMeshBuilder::set_polygon_vertex] No vertex ",
                                   polygon_vertex.vertex_id, " in polygon ",
                                   polygon_vertex.polygon_id};
        }
        mesh_.set_polygon_vertex(polygon_vertex, vertex);
    }

    template <index_t dimension>
    void SurfaceMeshBuilder<dimension>::set_polygon_adjacent(
        const PolygonEdge& polygon_edge, index_t adjacent)
    {
        // NO_ID is accepted as adjacent so unset_polygon_adjacent goes through the same checks;
        // any other value must be an existing polygon.
        if (polygon_edge.polygon_id >= mesh_.nb_polygons() ||
            polygon_edge.edge_id >= mesh_.nb_polygon_vertices(polygon_edge.polygon_id) ||
            (adjacent != NO_ID && adjacent >= mesh_.nb_polygons()))
        {
            throw QuenmarException{"[SurfaceMeshBuilder::set_polygon_adjacent] Edge ",
                                   polygon_edge.edge_id,
                                   " of polygon ",
                                   polygon_edge.polygon_id,
                                   " or polygon ",
                                   adjacent,
                                   " is out of range"};
        }
        mesh_.set_polygon_adjacent(polygon_edge, adjacent);
    }

    template <index_t dimension>
    void SurfaceMeshBuilder<dimension>::unset_polygon_adjacent(
        const PolygonEdge& polygon_edge)
    {
        set_polygon_adjacent(polygon_edge, NO_ID);
    }

    template <index_t dimension>
    void SurfaceMeshBuilder<dimension>::compute_polygon_adjacencies()
    {
        mesh_.compute_polygon_adjacencies();
    }

    template <index_t dimension>
    std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_polygons(
        const std::vector<bool>& to_delete)
    {
        // The mesh checks the mask size, renumbers adjacencies and compacts polygon attributes.
        return mesh_.remove_polygons(to_delete);
    }

    template <index_t dimension>
    std::vector<index_t> SurfaceMeshBuilder<dimension>::delete_isolated_vertices()
    {
        // Isolated vertices are found on the old numbering before any removal; the mapping that
        // removal returns is then applied to every corner so polygons keep pointing at the right
        // vertices.
        auto old2new = this->remove_vertices(mesh_.isolated_vertices());
        mesh_.rename_vertices(old2new);
        return old2new;
    }

    template class QUENMAR_MESH_API SurfaceMeshBuilder<2>;
    template class QUENMAR_MESH_API SurfaceMeshBuilder<3>;
}  // namespace orvel
