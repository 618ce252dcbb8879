#pragma once

#include <absl/types/optional.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/basic/attribute_manager.h"
#include "platform/mesh/mesh_element.h"
#include "platform/mesh/quenmar_mesh_export.h"

namespace orvel
{
    template <index_t dimension>
    class SolidMesh;

    /// The distinct edges of a SolidMesh (after SolidMesh::enable_edges),
    /// with their own attributes.
    ///
    /// Numbering: edges are numbered in order of first appearance over the
    /// polyhedra, by increasing polyhedron then local edge (local edge order
    /// in SolidMesh). An edge's two vertices are stored in increasing order.
    ///
    /// After edits of the solid, the list is rebuilt with the same rule, by
    /// the deletion itself for deleted polyhedra (so that an attribute held
    /// across it has one value per remaining edge) and on the next access to
    /// SolidMesh::edges() for other edits: an edge that some polyhedron
    /// still has keeps its attribute values (under its possibly new index),
    /// new edges take the attributes' default values, and edges that no
    /// polyhedron has any more are dropped with their values.
    template <index_t dimension>
    class QUENMAR_MESH_API SolidEdges
    {
        friend class SolidMesh<dimension>;

    public:
        SolidEdges(const SolidEdges&) = delete;
        SolidEdges& operator=(const SolidEdges&) = delete;
        ~SolidEdges();

        index_t nb_edges() const;
        /// The two vertices of an edge, smaller index first (edge index below
        /// nb_edges(), not checked).
        const std::array<index_t, 2>& edge_vertices(index_t edge) const;
        /// The edge joining the two vertices, given in either order; empty
        /// when there is none.
        absl::optional<index_t> edge_from_vertices(
            const std::array<index_t, 2>& vertices) const;
        /// One element per edge; writable even on a const mesh.
        AttributeManager& edge_attribute_manager() const;

    private:
        SolidEdges();
        /// Renumbers from the solid's polyhedra, attributes following.
        void update(const SolidMesh<dimension>& mesh);
        /// Renames the edge vertices after a vertex deletion; every edge
        /// vertex must be kept.
        void rename_vertices(const std::vector<index_t>& old2new);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using SolidEdges3D = SolidEdges<3>;
}  // namespace orvel
