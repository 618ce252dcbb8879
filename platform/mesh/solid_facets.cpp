#include "platform/mesh/solid_facets.h"

#include <algorithm>

#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/polyhedron_shape.h"
#include "platform/mesh/detail/vertex_tuples.h"
#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    namespace
    {
        using Facets = detail::VertexTuples<4>;

        /// Room for the facets of that many local facets: facets are mostly
        /// shared by two polyhedra, so about half are distinct, plus a margin
        /// for the border.
        index_t expected_facets(index_t nb_local_facets)
        {
            return nb_local_facets / 2 + nb_local_facets / 32 + 4;
        }

        /// Lists the facets of tetrahedra (4 corners and 4 links each) by
        /// first appearance, without a hash table, in one walk that trusts
        /// the links: a facet linked to an earlier tetrahedron whose facet
        /// with the same vertices links back appeared there; any other facet
        /// is taken as new. Every first appearance is then taken, so the list
        /// is right exactly when no two facets taken share a vertex set (a
        /// later appearance taken too would), which is checked last. False,
        /// with a list to discard, when that fails (stale or hand-set links,
        /// a triangle of three or more tetrahedra, duplicated tetrahedra) or
        /// when nothing is linked.
        bool list_facets_across_links(absl::Span<const index_t> corners,
                                      absl::Span<const index_t> adjacents,
                                      index_t nb_vertices, Facets& facets)
        {
            if (std::none_of(adjacents.begin(), adjacents.end(),
                             [](index_t adjacent) { return adjacent != NO_ID; }))
            {
                return false;
            }
            facets.reserve(expected_facets(static_cast<index_t>(adjacents.size())));
            const auto& shape = detail::TETRAHEDRON_SHAPE;
            // The sorted key of a triangle, padded like the stored tuples.
            const auto triangle_key = [](index_t v0, index_t v1, index_t v2)
            {
                const auto sorted = detail::sorted_key(std::array<index_t, 3>{v0, v1, v2});
                return Facets::Tuple{sorted[0], sorted[1], sorted[2], NO_ID};
            };
            const auto nb_tetrahedra = static_cast<index_t>(corners.size() / 4);
            detail::DistinctKeys<4> distinct{nb_vertices, adjacents.size() / 2};
            for (index_t p = 0; p < nb_tetrahedra; p++)
            {
                const auto* vertices = &corners[4 * p];
                for (local_index_t f = 0; f < 4; f++)
                {
                    const auto& local = shape.facets[f];
                    const Facets::Tuple tuple{vertices[local[0]], vertices[local[1]],
                                              vertices[local[2]], NO_ID};
                    const auto key = triangle_key(tuple[0], tuple[1], tuple[2]);
                    const auto across = adjacents[4 * p + f];
                    bool found{false};
                    // The facet of `across` without corner g has the other
                    // three corners.
                    for (local_index_t g = 0; across < p && g < 4 && !found; g++)
                    {
                        if (adjacents[4 * across + g] != p)
                        {
                            continue;
                        }
                        const auto* others = &corners[4 * across];
                        const auto other = triangle_key(
                            others[(g + 1) % 4], others[(g + 2) % 4], others[(g + 3) % 4]);
                        // Entry by entry: the keys were just written as 32-bit
                        // entries, which a wider load could not forward.
                        found = other[0] == key[0] && other[1] == key[1] &&
                                other[2] == key[2];
                    }
                    if (!found)
                    {
                        facets.append(tuple);
                        distinct.add(key);
                    }
                }
            }
            return distinct.all_distinct(
                [&facets, &triangle_key](const auto& callback)
                {
                    for (index_t facet = 0; facet < facets.nb_tuples(); facet++)
                    {
                        const auto& tuple = facets.tuple(facet);
                        callback(triangle_key(tuple[0], tuple[1], tuple[2]));
                    }
                });
        }
    }  // namespace

    template <index_t dimension>
    class SolidFacets<dimension>::Impl
    {
    public:
        // Facet vertices in the order of first appearance, padded with NO_ID
        // for triangles.
        std::unique_ptr<Facets> facets{std::make_unique<Facets>()};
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
        Facets::Tuple tuple;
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
        // Linked tetrahedra are listed from their links, anything else (or
        // what the links fail to prove) by hashing every local facet.
        auto fresh = std::make_unique<Facets>();
        const auto tetrahedra = mesh.tetrahedra_storage();
        if (!list_facets_across_links(tetrahedra.corners, tetrahedra.adjacents,
                                      mesh.nb_vertices(), *fresh))
        {
            index_t nb_local_facets{0};
            for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
            {
                nb_local_facets += mesh.nb_polyhedron_facets(p);
            }
            fresh = std::make_unique<Facets>();
            fresh->add_all(
                expected_facets(nb_local_facets),
                [&mesh](const auto& add)
                {
                    for (index_t p = 0; p < mesh.nb_polyhedra(); p++)
                    {
                        for (local_index_t f = 0; f < mesh.nb_polyhedron_facets(p); f++)
                        {
                            Facets::Tuple tuple;
                            tuple.fill(NO_ID);
                            const auto vertices = mesh.polyhedron_facet_vertices({p, f});
                            std::copy(vertices.begin(), vertices.end(), tuple.begin());
                            add(tuple);
                        }
                    }
                });
        }
        // Attribute values follow the facets that keep their vertex set,
        // found through the old list's lookup (built here unless a query
        // did), when there are values to keep.
        auto& attributes = impl_->facet_attributes;
        const auto& old = *impl_->facets;
        if (old.nb_tuples() == 0 || attributes.attribute_names().empty())
        {
            attributes.resize(fresh->nb_tuples());
        }
        else
        {
            std::vector<index_t> old2new(old.nb_tuples(), NO_ID);
            for (index_t facet = 0; facet < fresh->nb_tuples(); facet++)
            {
                if (const auto found = old.find(fresh->tuple(facet)))
                {
                    old2new[*found] = facet;
                }
            }
            detail::remap_attributes(attributes, old2new, fresh->nb_tuples());
        }
        impl_->facets = std::move(fresh);
    }

    template <index_t dimension>
    void SolidFacets<dimension>::rename_vertices(const std::vector<index_t>& old2new)
    {
        impl_->facets->rename_vertices(old2new);
    }

    template class QUENMAR_MESH_API SolidFacets<3>;
}  // namespace orvel
