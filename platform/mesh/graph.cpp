/*
 * Stores a graph as an array of vertex-id pairs, one per edge, with one attribute element per edge
 * and a vertex-to-edge-end index that is built lazily. Every edit keeps the edge array and the
 * edge attributes the same length and invalidates the index. The next call to edges_around_vertex
 * then rebuilds the index by walking every edge end through visit_corners. The readers do not
 * check their indices.
 */
#include "platform/mesh/graph.h"

#include "attribute/value_sequence.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/vertex_incidence.h"

namespace orvel
{
    class Graph::Impl
    {
    public:
        // Feeds every edge end to the callback, end 0 then end 1, for increasing edges; the
        // incidence lists take their order from this walk.
        template <typename Callback>
        void visit_corners(const Callback& callback) const
        {
            for (index_t e = 0; e < edges.size(); e++)
            {
                callback(e, local_index_t{0}, edges[e][0]);
                callback(e, local_index_t{1}, edges[e][1]);
            }
        }

        std::vector<std::array<index_t, 2>> edges;
        // Mutable so that edge_attribute_manager can hand out a writable manager from a const
        // graph.
        mutable AttributeManager edge_attributes;
        detail::VertexIncidence incidence;
    };

    Graph::Graph() : impl_{std::make_unique<Impl>()} {}
    Graph::~Graph() = default;

    index_t Graph::nb_edges() const
    {
        return static_cast<index_t>(impl_->edges.size());
    }

    index_t Graph::edge_vertex(const EdgeVertex& edge_vertex) const
    {
        return impl_->edges[edge_vertex.edge_id][edge_vertex.vertex_id];
    }

    const std::array<index_t, 2>& Graph::edge_vertices(index_t edge) const
    {
        return impl_->edges[edge];
    }

    EdgesAroundVertex Graph::edges_around_vertex(index_t vertex) const
    {
        // The index receives the vertex count and this visitor so that it can rebuild itself from
        // the current edges when it has been invalidated.
        return impl_->incidence.corner_list<EdgesAroundVertex>(
            vertex, nb_vertices(),
            [this](const auto& callback) { impl_->visit_corners(callback); });
    }

    bool Graph::is_vertex_isolated(index_t vertex) const
    {
        return edges_around_vertex(vertex).empty();
    }

    AttributeManager& Graph::edge_attribute_manager() const
    {
        return impl_->edge_attributes;
    }

    index_t Graph::add_edge(index_t vertex0, index_t vertex1)
    {
        const auto edge = nb_edges();
        impl_->edges.push_back({vertex0, vertex1});
        // Grows the attributes to edge + 1 elements, keeping one element per edge.
        impl_->edge_attributes.resize(edge + 1);
        impl_->incidence.invalidate();
        return edge;
    }

    void Graph::set_edge_end(const EdgeVertex& edge_vertex, index_t vertex)
    {
        impl_->edges[edge_vertex.edge_id][edge_vertex.vertex_id] = vertex;
        impl_->incidence.invalidate();
    }

    std::vector<index_t> Graph::remove_edges(const std::vector<bool>& to_delete)
    {
        detail::check_mask_size(to_delete, nb_edges(),
                                "[EdgedCurveBuilder::delete_edges]");
        // The mapping depends only on the mask, so it is built before the edges are erased.
        auto old2new = detail::mapping_from_mask(to_delete);
        erase_masked_values(to_delete, impl_->edges);
        impl_->edge_attributes.delete_elements(to_delete);
        impl_->incidence.invalidate();
        return old2new;
    }

    void Graph::rename_vertices(const std::vector<index_t>& old2new)
    {
        for (auto& edge : impl_->edges)
        {
            for (auto& vertex : edge)
            {
                // An end whose old vertex maps to NO_ID would become NO_ID, so callers remove such
                // edges before renaming.
                vertex = old2new[vertex];
            }
        }
        impl_->incidence.invalidate();
    }
}  // namespace orvel
