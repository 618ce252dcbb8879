#pragma once

#include <memory>
#include <string>

#include "platform/basic/attribute_manager.h"
#include "platform/basic/common.h"
#include "platform/mesh/quenmar_mesh_export.h"

namespace orvel
{
    /// Base of every mesh: a number of vertices and their attributes. The
    /// vertex count is the element count of the vertex attribute manager,
    /// which the builders keep in step. Meshes with coordinates keep their
    /// positions in the vertex attribute "points" (a VariableAttribute of
    /// Point<d>), so positions follow every vertex deletion like any other
    /// attribute; that name is reserved, and the mesh keeps using the
    /// attribute it registered: deleting it, or copy() / clear() on the vertex
    /// manager, leaves the mesh without positions. Add and remove vertices
    /// through the builders.
    class QUENMAR_MESH_API VertexSet
    {
    public:
        VertexSet(const VertexSet&) = delete;
        VertexSet& operator=(const VertexSet&) = delete;
        virtual ~VertexSet();

        /// Kind and dimension of the mesh, e.g. "TetrahedralSolid3D".
        virtual std::string type_name() const = 0;

        index_t nb_vertices() const;

        /// Writable even on a const mesh: attributes are data attached to the
        /// mesh, not part of its structure.
        AttributeManager& vertex_attribute_manager() const;

    protected:
        VertexSet();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
}  // namespace orvel
