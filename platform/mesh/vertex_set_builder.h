#pragma once

#include <memory>
#include <vector>

#include "platform/geometry/point.h"
#include "platform/mesh/quenmar_mesh_export.h"
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    /// Vertex edits shared by every mesh builder. A builder keeps a reference
    /// to its mesh; the caller keeps the mesh alive while the builder is used.
    template <index_t dimension>
    class QUENMAR_MESH_API VertexSetBuilder
    {
    public:
        VertexSetBuilder(const VertexSetBuilder&) = delete;
        VertexSetBuilder& operator=(const VertexSetBuilder&) = delete;
        virtual ~VertexSetBuilder();

        /// Appends one vertex at that position; returns its index, the vertex
        /// count before the call.
        index_t create_point(const Point<dimension>& point);
        /// Appends nb vertices at the origin (vertex attributes take their
        /// default values); returns the index of the first one.
        index_t create_vertices(index_t nb);
        /// Moves an existing vertex. Throws QuenmarException for an index at
        /// or above nb_vertices().
        void set_point(index_t vertex, const Point<dimension>& point);

    protected:
        explicit VertexSetBuilder(VertexSet& mesh);

        /// Removes the flagged vertices (one flag per vertex) with their
        /// attribute values, keeping the order of the others; returns for
        /// each old vertex its new index, NO_ID when removed. Elements that
        /// refer to vertices are the derived builder's business. Throws
        /// QuenmarException, changing nothing, when the mask size is not
        /// nb_vertices().
        std::vector<index_t> remove_vertices(const std::vector<bool>& to_delete);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel
