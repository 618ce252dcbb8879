#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/mesh/edged_curve.h"
#include "platform/mesh/vertex_set_builder.h"

namespace orvel
{
    /// Edits an EdgedCurve: vertices (from VertexSetBuilder) and edges.
    template <index_t dimension>
    class QUENMAR_MESH_API EdgedCurveBuilder : public VertexSetBuilder<dimension>
    {
    public:
        ~EdgedCurveBuilder() override;

        /// A builder of that curve, owned by the caller.
        static std::unique_ptr<EdgedCurveBuilder<dimension>> create(
            EdgedCurve<dimension>& mesh);

        /// Appends the edge from vertex0 to vertex1; returns its index. Throws
        /// QuenmarException, changing nothing, for a vertex index at or
        /// above nb_vertices().
        index_t create_edge(index_t vertex0, index_t vertex1);
        /// Moves one end of an existing edge to another vertex (same checks).
        void set_edge_vertex(const EdgeVertex& edge_vertex, index_t vertex);
        /// Removes the flagged edges (one flag per edge) with their
        /// attributes; returns for each old edge its new index or NO_ID.
        std::vector<index_t> delete_edges(const std::vector<bool>& to_delete);
        /// Removes the flagged vertices (one flag per vertex) and every edge
        /// with an end on one of them, with their attributes; returns the
        /// vertex old-to-new mapping (NO_ID for removed vertices).
        std::vector<index_t> delete_vertices(const std::vector<bool>& to_delete);
        /// Removes the vertices that no edge uses; returns the vertex
        /// old-to-new mapping.
        std::vector<index_t> delete_isolated_vertices();

    private:
        explicit EdgedCurveBuilder(EdgedCurve<dimension>& mesh);

    private:
        EdgedCurve<dimension>& mesh_;
    };

    using EdgedCurveBuilder2D = EdgedCurveBuilder<2>;
    using EdgedCurveBuilder3D = EdgedCurveBuilder<3>;
}  // namespace orvel
