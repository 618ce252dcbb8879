#include "platform/mesh/solid_facets.h"

#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/vertex_tuples.h"
#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    template <index_t dimension>
    class SolidFacets<dimension>::Impl
    {
    public:
        // Facet vertices in the order of first appearance, padded with NO_ID
        // for triangles.
        std::unique_ptr<detail::VertexTuples<4>> facets{
            std::make_unique<detail::VertexTuples<4>>()};
        mutable AttributeManager facet_attributes;
    };

    template <index_t dimension>
    SolidFacets<dimension>::SolidFacets() : impl_{std::make_unique<Impl>()}
    {
    }

    template <index_t dimension>
    SolidFacets<dimension>::~SolidFacets() = default;

    template <index_t dimension>
    index_t SolidFacets<dimension>::nb_facets() const
    {
        return impl_->facets->nb_tuples();
    }

    template <index_t dimension>
    PolyhedronFacetVertices SolidFacets<dimension>::facet_vertices(index_t facet) const
    {
        const auto& tuple = impl_->facets->tuple(facet);
        return PolyhedronFacetVertices(
            tuple.begin(), tuple[3] == NO_ID ? tuple.begin() + 3 : tuple.end());
    }

    template <index_t dimension>
    absl::optional<index_t> SolidFacets<dimension>::facet_from_vertices(
        absl::Span<const index_t> vertices) const
    {
        if (vertices.size() < 3 || vertices.size() > 4)
        {
            return absl::nullopt;
        }
        detail::VertexTuples<4>::Tuple tuple;
        tuple.fill(NO_ID);
        std::copy(vertices.begin(), vertices.end(), tuple.begin());
        return impl_->facets->find(tuple);
    }

    template <index_t dimension>
    AttributeManager& SolidFacets<dimension>::facet_attribute_manager() const
    {
        return impl_->facet_attributes;
    }

    template <index_t dimension>
    void SolidFacets<dimension>::update(const SolidMesh<dimension>& mesh)
    {
        // Reserving once avoids rehashing the lookup while it grows: facets
        // are mostly shared by two polyhedra, so about half the local facets
        // (plus a margin for the border) are distinct.
        index_t nb_local_facets{0};
        for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
        {
            nb_local_facets += mesh.nb_polyhedron_facets(p);
        }
        auto fresh = std::make_unique<detail::VertexTuples<4>>();
        fresh->reserve(nb_local_facets / 2 + nb_local_facets / 32 + 4);
        fresh->add_all(
            [&mesh](const auto& add)
            {
                for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
                {
                    for (local_index_t f = 0; f < mesh.nb_polyhedron_facets(p); f++)
                    {
                        detail::VertexTuples<4>::Tuple tuple;
                        tuple.fill(NO_ID);
                        const auto vertices = mesh.polyhedron_facet_vertices({p, f});
                        std::copy(vertices.begin(), vertices.end(), tuple.begin());
                        add(tuple);
                    }
                }
            });
        // Attribute values follow the facets that keep their vertex set.
        const auto& old = *impl_->facets;
        std::vector<index_t> old2new(old.nb_tuples());
        for (index_t facet = 0; facet < old.nb_tuples(); facet++)
        {
            old2new[facet] = fresh->find(old.tuple(facet)).value_or(NO_ID);
        }
        detail::remap_attributes(impl_->facet_attributes, old2new, fresh->nb_tuples());
        impl_->facets = std::move(fresh);
    }

    template <index_t dimension>
    void SolidFacets<dimension>::rename_vertices(const std::vector<index_t>& old2new)
    {
        impl_->facets->rename_vertices(old2new);
    }

    template class QUENMAR_MESH_API SolidFacets<3>;
}  // namespace orvel
