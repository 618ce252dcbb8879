/*
 * Implements the vertex edits common to every mesh builder. Impl holds the edited mesh and the
 * shared "points" attribute, fetched once at construction. Vertices are created by resizing the
 * mesh's vertex attribute manager. Positions are written into the points attribute. Removal
 * deletes attribute rows by mask. Every change goes through the attribute manager, so all vertex
 * attributes stay the same length as the vertex count.
 */
#include "platform/mesh/vertex_set_builder.h"

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/vertex_points.h"

namespace orvel
{
    template <index_t dimension>
    class VertexSetBuilder<dimension>::Impl
    {
    public:
        explicit Impl(VertexSet& mesh_in)
            : mesh(mesh_in),
              points{detail::vertex_points<dimension>(mesh_in.vertex_attribute_manager())}
        {
        }

        VertexSet& mesh;
        std::shared_ptr<VariableAttribute<Point<dimension>>> points;
    };

    template <index_t dimension>
    VertexSetBuilder<dimension>::VertexSetBuilder(VertexSet& mesh)
        : impl_{std::make_unique<Impl>(mesh)}
    {
    }

    template <index_t dimension>
    VertexSetBuilder<dimension>::~VertexSetBuilder() = default;

    template <index_t dimension>
    index_t VertexSetBuilder<dimension>::create_point(const Point<dimension>& point)
    {
        // The vertex must exist before its position is written, hence the resize first and
        // set_value second.
        const auto vertex = create_vertices(1);
        impl_->points->set_value(vertex, point);
        return vertex;
    }

    template <index_t dimension>
    index_t VertexSetBuilder<dimension>::create_vertices(index_t nb)
    {
        auto& attributes = impl_->mesh.vertex_attribute_manager();
        // New vertices are numbered from the old count: with 5 vertices and nb = 3, this returns 5
        // and adds vertices 5, 6 and 7.
        const auto first = attributes.nb_elements();
        attributes.resize(first + nb);
        return first;
    }

    template <index_t dimension>
    void VertexSetBuilder<dimension>::set_point(index_t vertex,
                                                const Point<dimension>& point)
    {
        // The check runs before the write, so an index at or past the vertex count throws and
        // leaves the positions untouched.
        detail::check_vertex(vertex, impl_->mesh.nb_vertices(),
                             "[VertexSetBuilder::set_point]");
        impl_->points->set_value(vertex, point);
    }

    template <index_t dimension>
    std::vector<index_t> VertexSetBuilder<dimension>::remove_vertices(
        const std::vector<bool>& to_delete)
    {
        auto& attributes = impl_->mesh.vertex_attribute_manager();
        // The mask size is checked before anything changes, so a wrong-size mask leaves the mesh
        // as it was.
        detail::check_mask_size(to_delete, attributes.nb_elements(),
                                "[VertexSetBuilder::delete_vertices]");
        // The old-to-new mapping is built from the mask before the rows go: {false, true, false}
        // gives {0, NO_ID, 1}.
        auto old2new = detail::mapping_from_mask(to_delete);
        attributes.delete_elements(to_delete);
        return old2new;
    }

    template class QUENMAR_MESH_API VertexSetBuilder<2>;
    template class QUENMAR_MESH_API VertexSetBuilder<3>;
}  // namespace orvel
