#include "platform/mesh/solid_edges.h"

#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/vertex_tuples.h"
#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    template <index_t dimension>
    class SolidEdges<dimension>::Impl
    {
    public:
        // Edge vertices, smaller first, in the order of first appearance.
        std::unique_ptr<detail::VertexTuples<2>> edges{
            std::make_unique<detail::VertexTuples<2>>()};
        mutable AttributeManager edge_attributes;
    };

    template <index_t dimension>
    SolidEdges<dimension>::SolidEdges() : impl_{std::make_unique<Impl>()}
    {
    }

    template <index_t dimension>
    SolidEdges<dimension>::~SolidEdges() = default;

    template <index_t dimension>
    index_t SolidEdges<dimension>::nb_edges() const
    {
        return impl_->edges->nb_tuples();
    }

    template <index_t dimension>
    const std::array<index_t, 2>& SolidEdges<dimension>::edge_vertices(index_t edge) const
    {
        return impl_->edges->tuple(edge);
    }

    template <index_t dimension>
    absl::optional<index_t> SolidEdges<dimension>::edge_from_vertices(
        const std::array<index_t, 2>& vertices) const
    {
        return impl_->edges->find(vertices);
    }

    template <index_t dimension>
    AttributeManager& SolidEdges<dimension>::edge_attribute_manager() const
    {
        return impl_->edge_attributes;
    }

    template <index_t dimension>
    void SolidEdges<dimension>::update(const SolidMesh<dimension>& mesh)
    {
        // Reserving once avoids rehashing the lookup while it grows: an edge
        // of a tetrahedral mesh has about 5 tetrahedra around it (6 local
        // edges per tetrahedron, about 1.2 edges per tetrahedron), an edge of
        // a hexahedral mesh about 4. A polyhedron has V + F - 2 edges.
        index_t nb_local_edges{0};
        for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
        {
            nb_local_edges +=
                mesh.nb_polyhedron_vertices(p) + mesh.nb_polyhedron_facets(p) - 2;
        }
        auto fresh = std::make_unique<detail::VertexTuples<2>>();
        fresh->add_all(
            nb_local_edges / 4 + 6,
            [&mesh](const auto& add)
            {
                for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
                {
                    for (const auto& edge : mesh.polyhedron_edges_vertices(p))
                    {
                        add(detail::sorted_key(edge));
                    }
                }
            });
        // Attribute values follow the edges that remain.
        const auto& old = *impl_->edges;
        std::vector<index_t> old2new(old.nb_tuples());
        for (index_t edge = 0; edge < old.nb_tuples(); edge++)
        {
            old2new[edge] = fresh->find(old.tuple(edge)).value_or(NO_ID);
        }
        detail::remap_attributes(impl_->edge_attributes, old2new, fresh->nb_tuples());
        impl_->edges = std::move(fresh);
    }

    template <index_t dimension>
    void SolidEdges<dimension>::rename_vertices(const std::vector<index_t>& old2new)
    {
        impl_->edges->rename_vertices(old2new);
    }

    template class QUENMAR_MESH_API SolidEdges<3>;
}  // namespace orvel
