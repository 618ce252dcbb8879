#pragma once

#include <memory>

#include "platform/model/brep.h"

namespace orvel
{
    /// Edits a BRep: adds components with their meshes, gives access to the
    /// meshes for editing, maps component mesh vertices to unique vertices
    /// and records relationships. Invalid input is refused with a
    /// QuenmarException and leaves the model unchanged.
    class QUENMAR_MODEL_API BRepBuilder
    {
    public:
        /// The builder keeps a reference to the model; the caller keeps the
        /// model alive while the builder is used.
        explicit BRepBuilder(BRep& brep);

        /// Add a component owning the given mesh, or a new empty mesh of the
        /// default kind when none is given (TetrahedralSolid3D for a Block,
        /// TriangulatedSurface3D for a Surface). Returns the new uuid.
        const uuid& add_block(std::unique_ptr<SolidMesh<3>> mesh = nullptr);
        const uuid& add_surface(std::unique_ptr<SurfaceMesh<3>> mesh = nullptr);
        const uuid& add_line(std::unique_ptr<EdgedCurve<3>> mesh = nullptr);
        const uuid& add_corner(std::unique_ptr<PointSet<3>> mesh = nullptr);

        /// Replace a component's mesh; the component's vertices are unmapped
        /// from the unique vertices. Throws for an unknown id or a null mesh.
        void set_block_mesh(const uuid& block, std::unique_ptr<SolidMesh<3>> mesh);
        void set_surface_mesh(const uuid& surface, std::unique_ptr<SurfaceMesh<3>> mesh);
        void set_line_mesh(const uuid& line, std::unique_ptr<EdgedCurve<3>> mesh);
        void set_corner_mesh(const uuid& corner, std::unique_ptr<PointSet<3>> mesh);

        /// A component's mesh, writable (to hand to a mesh builder). Adding
        /// vertices does not map them: set their unique vertices afterwards.
        SolidMesh<3>& block_mesh(const uuid& block);
        SurfaceMesh<3>& surface_mesh(const uuid& surface);
        EdgedCurve<3>& line_mesh(const uuid& line);
        PointSet<3>& corner_mesh(const uuid& corner);

        /// Appends unique vertices mapped to nothing; returns the (first) new
        /// index.
        index_t create_unique_vertex();
        index_t create_unique_vertices(index_t nb);
        /// Maps a component mesh vertex to a unique vertex (a previous mapping
        /// of that mesh vertex is replaced). Throws for an unknown component,
        /// a type that does not match the component, a mesh vertex at or above
        /// the mesh's vertex count, or a unique vertex that does not exist.
        void set_unique_vertex(const ComponentMeshVertex& component_vertex, index_t unique_vertex);

        /// Records that `boundary` bounds `incidence`. Throws when either is
        /// not a component of this model or the relation exists already.
        void add_boundary_relationship(const Surface3D& boundary, const Block3D& incidence);
        void add_boundary_relationship(const Line3D& boundary, const Surface3D& incidence);
        void add_boundary_relationship(const Corner3D& boundary, const Line3D& incidence);
        /// Records that `internal` lies inside `embedding`. Same failures.
        void add_internal_relationship(const Surface3D& internal, const Block3D& embedding);
        void add_internal_relationship(const Line3D& internal, const Surface3D& embedding);

    private:
        // Instantiated in the .cpp only; hidden although the class is exported.
        template <typename Component>
        QUENMAR_MODEL_NO_EXPORT const uuid& add_component(detail::ComponentStore<Component>& store,
            std::unique_ptr<typename Component::MeshType> mesh);
        template <typename Component>
        QUENMAR_MODEL_NO_EXPORT void replace_mesh(detail::ComponentStore<Component>& store,
            const uuid& id, std::unique_ptr<typename Component::MeshType> mesh);
        template <typename Component>
        QUENMAR_MODEL_NO_EXPORT typename Component::MeshType& modifiable_mesh(
            detail::ComponentStore<Component>& store, const uuid& id);

        BRep& brep_;
    };
} // namespace orvel
