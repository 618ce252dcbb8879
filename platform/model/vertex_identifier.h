#pragma once

#include <memory>
#include <vector>

#include "platform/model/component_type.h"
#include "platform/model/quenmar_model_export.h"

namespace orvel
{
    class BRepBuilder;

    /// Unique vertices of a model: one index per position shared by the meshes
    /// of its components. Each component mesh vertex maps to at most one unique
    /// vertex; a unique vertex lists every component mesh vertex mapped to it.
    /// Changed only through BRepBuilder.
    class QUENMAR_MODEL_API VertexIdentifier
    {
        friend class BRepBuilder;

    public:
        VertexIdentifier(VertexIdentifier&&) noexcept;
        VertexIdentifier& operator=(VertexIdentifier&&) noexcept;
        ~VertexIdentifier();

        index_t nb_unique_vertices() const;

        /// The unique vertex of a component mesh vertex, NO_ID when none was
        /// set. Throws QuenmarException for a component the model does not know.
        index_t unique_vertex(const ComponentMeshVertex& component_vertex) const;

        /// Every component mesh vertex mapped to the unique vertex, in the order
        /// they were mapped. Throws QuenmarException for an index at or above
        /// nb_unique_vertices().
        std::vector<ComponentMeshVertex> component_mesh_vertices(index_t unique_vertex) const;

        /// The vertices of one component's mesh mapped to the unique vertex
        /// (usually zero or one). Same failure as above.
        std::vector<index_t> component_mesh_vertices(
            index_t unique_vertex, const uuid& component_id) const;

        /// Whether a component of that type has a mesh vertex mapped to the
        /// unique vertex. Same failure as above.
        bool has_component_mesh_vertices(index_t unique_vertex, const ComponentType& type) const;

    protected:
        VertexIdentifier();

    private:
        void register_component(const ComponentID& component);
        /// Appends nb unique vertices with no component vertex; returns the
        /// first new index.
        index_t create_unique_vertices(index_t nb);
        /// Maps the component vertex to the unique vertex, unmapping it from
        /// its previous one. The caller checks the mesh vertex range and gives
        /// the mesh's vertex count, so that the component's table is sized
        /// once rather than grown vertex by vertex.
        void set_unique_vertex(const ComponentMeshVertex& component_vertex, index_t unique_vertex,
            index_t nb_mesh_vertices);
        /// Unmaps every vertex of the component (its mesh was replaced).
        void clear_component(const uuid& component_id);

        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
