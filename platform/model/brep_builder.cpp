/*
 * Edits a BRep through its private component stores, its unique-vertex table and its relation
 * tables. Each public method forwards to a template shared by the component kinds; the template
 * looks the component up by uuid, checks the input and throws before writing anything. Meshes are
 * owned by their components. Adding a component registers it with the unique-vertex table, and
 * replacing a mesh first clears the component's vertex mappings.
 */
#include "platform/model/brep_builder.h"

#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/model/detail/brep_relations.h"

namespace orvel
{
    namespace
    {
        // Empty meshes of the default kind of each component.
        template <typename Mesh>
        std::unique_ptr<Mesh> default_mesh()
        {
            return Mesh::create();
        }
        // The specializations pick a concrete tetrahedral or triangulated default for solids and
        // surfaces; any other mesh type is made by its own create().
        template <>
        std::unique_ptr<SolidMesh<3>> default_mesh()
        {
            return TetrahedralSolid<3>::create();
        }
        template <>
        std::unique_ptr<SurfaceMesh<3>> default_mesh()
        {
            return TriangulatedSurface<3>::create();
        }

        // Refuses a component that is not in the store. get throws for an unknown uuid, and the
        // address comparison then refuses an object that carries a stored uuid but is not the
        // stored object.
        template <typename Component>
        void check_member(const detail::ComponentStore<Component>& store,
            const Component& component, const char* operation)
        {
            if (&store.get(component.id(), operation) != &component)
            {
                throw QuenmarException{operation, " ", Component::component_type_static().get(),
                    " ", component.id().string(), " belongs to another model"};
            }
        }

        // Both ends are checked before the table is touched, so a refused relation leaves the
        // table unchanged. add returning false means the pair is recorded already; for example,
        // relating Surface S to Block B twice throws on the second call.
        template <typename From, typename To>
        void add_relation(const detail::ComponentStore<From>& from_store, const From& from,
            const detail::ComponentStore<To>& to_store, const To& to,
            detail::RelationTable<To>& table, const char* operation)
        {
            check_member(from_store, from, operation);
            check_member(to_store, to, operation);
            if (!table.add(from.id(), to))
            {
                throw QuenmarException{operation, " The relation between ",
                    From::component_type_static().get(), " ", from.id().string(), " and ",
                    To::component_type_static().get(), " ", to.id().string(), " exists already"};
            }
        }
    } // namespace

    BRepBuilder::BRepBuilder(BRep& brep) : brep_(brep) {}

    // A null mesh is replaced by default_mesh, so add_block() with no argument gives a Block on an
    // empty TetrahedralSolid. The store takes ownership, and the new component is registered with
    // the unique-vertex table so that its vertices can be mapped later.
    template <typename Component>
    const uuid& BRepBuilder::add_component(detail::ComponentStore<Component>& store,
        std::unique_ptr<typename Component::MeshType> mesh)
    {
        if (!mesh)
        {
            mesh = default_mesh<typename Component::MeshType>();
        }
        auto& component = store.add(std::make_unique<Component>(std::move(mesh)));
        brep_.register_component(component.component_id());
        return component.id();
    }

    template <typename Component>
    void BRepBuilder::replace_mesh(detail::ComponentStore<Component>& store, const uuid& id,
        std::unique_ptr<typename Component::MeshType> mesh)
    {
        static constexpr const char* operation = "[BRepBuilder::set_mesh]";
        // The lookup comes first, so an unknown id throws before the null check, and on either
        // failure the old mesh stays in place.
        auto& component = store.modifiable(id, operation);
        if (!mesh)
        {
            throw QuenmarException{operation, " The new mesh of ",
                Component::component_type_static().get(), " ", id.string(), " is null"};
        }
        // The old mesh's vertex mappings are cleared before the swap, since its vertex indices
        // mean nothing in the new mesh.
        brep_.clear_component(id);
        component.set_mesh(std::move(mesh));
    }

    template <typename Component>
    typename Component::MeshType& BRepBuilder::modifiable_mesh(
        detail::ComponentStore<Component>& store, const uuid& id)
    {
        // Only the lookup is checked; edits made through the returned reference do not go through
        // the checks of set_unique_vertex.
        return store.modifiable(id, "[BRepBuilder::mesh]").modifiable_mesh();
    }

    const uuid& BRepBuilder::add_block(std::unique_ptr<SolidMesh<3>> mesh)
    {
        return add_component(brep_.blocks_, std::move(mesh));
    }
    const uuid& BRepBuilder::add_surface(std::unique_ptr<SurfaceMesh<3>> mesh)
    {
        return add_component(brep_.surfaces_, std::move(mesh));
    }
    const uuid& BRepBuilder::add_line(std::unique_ptr<EdgedCurve<3>> mesh)
    {
        return add_component(brep_.lines_, std::move(mesh));
    }
    const uuid& BRepBuilder::add_corner(std::unique_ptr<PointSet<3>> mesh)
    {
        return add_component(brep_.corners_, std::move(mesh));
    }

    void BRepBuilder::set_block_mesh(const uuid& block, std::unique_ptr<SolidMesh<3>> mesh)
    {
        replace_mesh(brep_.blocks_, block, std::move(mesh));
    }
    void BRepBuilder::set_surface_mesh(const uuid& surface, std::unique_ptr<SurfaceMesh<3>> mesh)
    {
        replace_mesh(brep_.surfaces_, surface, std::move(mesh));
    }
    void BRepBuilder::set_line_mesh(const uuid& line, std::unique_ptr<EdgedCurve<3>> mesh)
    {
        replace_mesh(brep_.lines_, line, std::move(mesh));
    }
    void BRepBuilder::set_corner_mesh(const uuid& corner, std::unique_ptr<PointSet<3>> mesh)
    {
        replace_mesh(brep_.corners_, corner, std::move(mesh));
    }

    SolidMesh<3>& BRepBuilder::block_mesh(const uuid& block)
    {
        return modifiable_mesh(brep_.blocks_, block);
    }
    SurfaceMesh<3>& BRepBuilder::surface_mesh(const uuid& surface)
    {
        return modifiable_mesh(brep_.surfaces_, surface);
    }
    EdgedCurve<3>& BRepBuilder::line_mesh(const uuid& line)
    {
        return modifiable_mesh(brep_.lines_, line);
    }
    PointSet<3>& BRepBuilder::corner_mesh(const uuid& corner)
    {
        return modifiable_mesh(brep_.corners_, corner);
    }

    index_t BRepBuilder::create_unique_vertex()
    {
        // Returns the index of the one new unique vertex, for example 5 when the model had 5
        // unique vertices.
        return brep_.create_unique_vertices(1);
    }
    index_t BRepBuilder::create_unique_vertices(index_t nb)
    {
        return brep_.create_unique_vertices(nb);
    }

    void BRepBuilder::set_unique_vertex(
        const ComponentMeshVertex& component_vertex, index_t unique_vertex)
    {
        static constexpr const char* operation = "[BRepBuilder::set_unique_vertex]";
        const auto& component = component_vertex.component_id;
        const auto& id = component.id();
        // The component's type string selects the store to search. get then throws when the uuid
        // is not a component of that type, which also refuses a type that does not match the uuid.
        const auto nb_vertices = [&]() -> index_t
        {
            const auto type = component.type();
            if (type == Block3D::component_type_static())
            {
                return brep_.blocks_.get(id, operation).mesh().nb_vertices();
            }
            if (type == Surface3D::component_type_static())
            {
                return brep_.surfaces_.get(id, operation).mesh().nb_vertices();
            }
            if (type == Line3D::component_type_static())
            {
                return brep_.lines_.get(id, operation).mesh().nb_vertices();
            }
            if (type == Corner3D::component_type_static())
            {
                return brep_.corners_.get(id, operation).mesh().nb_vertices();
            }
            throw QuenmarException{operation, " Unknown component type \"", type.get(), "\""};
        }();
        // Mesh vertices run from 0 to nb_vertices - 1: with 4 vertices, vertex 4 throws, and an
        // empty mesh refuses every vertex.
        if (component_vertex.vertex >= nb_vertices)
        {
            throw QuenmarException{operation, " Mesh vertex ", component_vertex.vertex, " of ",
                component.type().get(), " ", id.string(), " does not exist (", nb_vertices,
                " vertices)"};
        }
        // The unique vertex must already exist, made earlier by create_unique_vertex or
        // create_unique_vertices.
        if (unique_vertex >= brep_.nb_unique_vertices())
        {
            throw QuenmarException{operation, " Unique vertex ", unique_vertex, " does not exist (",
                brep_.nb_unique_vertices(), " unique vertices)"};
        }
        // All checks finish before this single write, so a refused call maps nothing.
        brep_.set_unique_vertex(component_vertex, unique_vertex, nb_vertices);
    }

    // Each overload picks the store of each end and the table for its kind of relation. Boundary
    // and internal relations use different tables, so the same pair can be recorded once in each.
    void BRepBuilder::add_boundary_relationship(const Surface3D& boundary, const Block3D& incidence)
    {
        add_relation(brep_.surfaces_, boundary, brep_.blocks_, incidence,
            brep_.impl_->surface_incidences, "[BRepBuilder::add_boundary_relationship]");
    }
    void BRepBuilder::add_boundary_relationship(const Line3D& boundary, const Surface3D& incidence)
    {
        add_relation(brep_.lines_, boundary, brep_.surfaces_, incidence,
            brep_.impl_->line_incidences, "[BRepBuilder::add_boundary_relationship]");
    }
    void BRepBuilder::add_boundary_relationship(const Corner3D& boundary, const Line3D& incidence)
    {
        add_relation(brep_.corners_, boundary, brep_.lines_, incidence,
            brep_.impl_->corner_incidences, "[BRepBuilder::add_boundary_relationship]");
    }
    void BRepBuilder::add_internal_relationship(const Surface3D& internal, const Block3D& embedding)
    {
        add_relation(brep_.surfaces_, internal, brep_.blocks_, embedding,
            brep_.impl_->surface_embeddings, "[BRepBuilder::add_internal_relationship]");
    }
    void BRepBuilder::add_internal_relationship(const Line3D& internal, const Surface3D& embedding)
    {
        add_relation(brep_.lines_, internal, brep_.surfaces_, embedding,
            brep_.impl_->line_embeddings, "[BRepBuilder::add_internal_relationship]");
    }
} // namespace orvel
