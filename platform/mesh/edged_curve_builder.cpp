/*
 * Implements the edits of an EdgedCurve. Each method checks its arguments here, then calls the
 * Graph edit methods on the referenced mesh, which Graph opens to this builder as a friend. Vertex
 * storage and vertex removal come from the VertexSetBuilder base. When vertices are deleted, the
 * edges touching them are removed first, then the vertices, and finally the surviving edge ends
 * are renamed with the vertex old-to-new mapping. The builder keeps a reference to the mesh, so
 * the mesh must outlive it.
 */
#include "platform/mesh/edged_curve_builder.h"

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/mesh_edits.h"

namespace orvel
{
    // The base and mesh_ refer to the same mesh object: the base edits its vertices and mesh_
    // reaches its edges.
    template <index_t dimension>
    EdgedCurveBuilder<dimension>::EdgedCurveBuilder(EdgedCurve<dimension>& mesh)
        : VertexSetBuilder<dimension>{mesh}, mesh_(mesh)
    {
    }

    template <index_t dimension>
    EdgedCurveBuilder<dimension>::~EdgedCurveBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<EdgedCurveBuilder<dimension>> EdgedCurveBuilder<dimension>::create(
        EdgedCurve<dimension>& mesh)
    {
        // Uses new rather than std::make_unique because the constructor is private.
        return std::unique_ptr<EdgedCurveBuilder<dimension>>{
            new EdgedCurveBuilder<dimension>{mesh}};
    }

    template <index_t dimension>
    index_t EdgedCurveBuilder<dimension>::create_edge(index_t vertex0, index_t vertex1)
    {
        // Both ends are checked before add_edge, so a bad index throws with the mesh unchanged.
        detail::check_vertex(vertex0, mesh_.nb_vertices(),
                             "[EdgedCurveBuilder::create_edge]");
        detail::check_vertex(vertex1, mesh_.nb_vertices(),
                             "[EdgedCurveBuilder::create_edge]");
        return mesh_.add_edge(vertex0, vertex1);
    }

    template <index_t dimension>
    void EdgedCurveBuilder<dimension>::set_edge_vertex(const EdgeVertex& edge_vertex,
                                                       index_t vertex)
    {
        detail::check_vertex(vertex, mesh_.nb_vertices(),
                             "[EdgedCurveBuilder::set_edge_vertex]");
        // vertex_id names an edge end, so only 0 and 1 are valid. An unknown edge or end throws
        // before anything is written.
        if (edge_vertex.edge_id >= mesh_.nb_edges() || edge_vertex.vertex_id > 1)
        {
            throw QuenmarException{"[EdgedCurveBuilder::set_edge_vertex] No end ",
                                   edge_vertex.vertex_id, " of edge ",
                                   edge_vertex.edge_id};
        }
        mesh_.set_edge_end(edge_vertex, vertex);
    }

    template <index_t dimension>
    std::vector<index_t> EdgedCurveBuilder<dimension>::delete_edges(
        const std::vector<bool>& to_delete)
    {
        // The mask size is checked inside remove_edges, which reports it under this method's name.
        return mesh_.remove_edges(to_delete);
    }

    template <index_t dimension>
    std::vector<index_t> EdgedCurveBuilder<dimension>::delete_vertices(
        const std::vector<bool>& to_delete)
    {
        detail::check_mask_size(to_delete, mesh_.nb_vertices(),
                                "[EdgedCurveBuilder::delete_vertices]");
        // An edge is dropped when at least one of its ends is flagged. For example, edge (2, 5)
        // goes when vertex 5 is deleted, even if vertex 2 stays.
        std::vector<bool> dropped_edges(mesh_.nb_edges());
        for (index_t e = 0; e < mesh_.nb_edges(); e++)
        {
            const auto& vertices = mesh_.edge_vertices(e);
            dropped_edges[e] = to_delete[vertices[0]] || to_delete[vertices[1]];
        }
        // Edges must go before the renaming, because rename_vertices would otherwise turn the ends
        // on deleted vertices into NO_ID. The edge mapping returned here is not passed on.
        mesh_.remove_edges(dropped_edges);
        auto old2new = this->remove_vertices(to_delete);
        // Surviving edge ends only refer to kept vertices, so none of them maps to NO_ID.
        mesh_.rename_vertices(old2new);
        return old2new;
    }

    template <index_t dimension>
    std::vector<index_t> EdgedCurveBuilder<dimension>::delete_isolated_vertices()
    {
        // Every vertex starts flagged, and each vertex that is an end of some edge is then
        // cleared. With no edges at all, every vertex is deleted. The mask has one flag per
        // vertex, so it passes the size check in delete_vertices, and no edge is dropped there
        // because no edge touches a flagged vertex.
        std::vector<bool> isolated(mesh_.nb_vertices(), true);
        for (index_t e = 0; e < mesh_.nb_edges(); e++)
        {
            for (const auto vertex : mesh_.edge_vertices(e))
            {
                isolated[vertex] = false;
            }
        }
        return delete_vertices(isolated);
    }

    // Explicit, exported instantiations for 2D and 3D curves.
    template class QUENMAR_MESH_API EdgedCurveBuilder<2>;
    template class QUENMAR_MESH_API EdgedCurveBuilder<3>;
}  // namespace orvel
