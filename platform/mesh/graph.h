#pragma once

#include <array>
#include <memory>

#include "platform/mesh/mesh_element.h"
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    template <index_t dimension>
    class EdgedCurveBuilder;

    /// Vertices joined by edges; each edge has two ends, EdgeVertex 0 and 1.
    /// Several edges may join the same vertices. Edited through the builder
    /// of a derived mesh (EdgedCurveBuilder).
    class QUENMAR_MESH_API Graph : public VertexSet
    {
        template <index_t dimension>
        friend class EdgedCurveBuilder;

    public:
        ~Graph() override;

        index_t nb_edges() const;
        /// The vertex at one end of an edge (not checked).
        index_t edge_vertex(const EdgeVertex& edge_vertex) const;
        /// Both ends of an edge, end 0 first.
        const std::array<index_t, 2>& edge_vertices(index_t edge) const;
        /// Every edge end on the vertex, by increasing edge then end; empty
        /// for an isolated vertex. Computed on first use after an edit from a
        /// vertex-to-edges index.
        EdgesAroundVertex edges_around_vertex(index_t vertex) const;
        bool is_vertex_isolated(index_t vertex) const;
        /// One element per edge; writable even on a const mesh.
        AttributeManager& edge_attribute_manager() const;

    protected:
        Graph();

    private:
        // Edits, reached through EdgedCurveBuilder.
        index_t add_edge(index_t vertex0, index_t vertex1);
        void set_edge_end(const EdgeVertex& edge_vertex, index_t vertex);
        /// Removes the flagged edges with their attributes; old-to-new.
        std::vector<index_t> remove_edges(const std::vector<bool>& to_delete);
        /// Renames the edge ends after a vertex deletion; ends mapped to
        /// NO_ID must have been removed first.
        void rename_vertices(const std::vector<index_t>& old2new);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel
