/*
 * Implements SolidMesh on flat arrays: each polyhedron's corner vertices in one vector and one
 * neighbour link per facet in another, with offset arrays only when eight-vertex polyhedra may be
 * mixed with tetrahedra. Read queries index these arrays through the polyhedron's shape table.
 * Every edit that changes corners calls structure_changed, which clears the vertex incidence and
 * marks the optional edges and facets stale. The edges and facets are then rebuilt on their next
 * access, under one mutex, so attribute values follow them. compute_polyhedron_adjacencies links
 * facets through a hash map of sorted vertex keys, checks the result is a volume, and on failure
 * restores the old links before throwing.
 */
#include "platform/mesh/solid_mesh.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/facet_sharing_error.h"
#include "platform/mesh/detail/lookahead.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/polyhedron_shape.h"
#include "platform/mesh/detail/vertex_incidence.h"
#include "platform/mesh/detail/vertex_points.h"
#include "platform/mesh/detail/vertex_tuples.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"

namespace orvel
{
    // Shared by every SolidMesh method; the edges, facets, stale flags and mutex are mutable so
    // that const readers can create and refresh the derived elements.
    template <index_t dimension>
    class SolidMesh<dimension>::Impl
    {
    public:
        // points is the point attribute of the mesh's own vertex attribute manager, so point()
        // reads what vertex edits keep in that manager.
        Impl(AttributeManager& vertex_attributes, bool uniform_tetrahedra)
            : uniform{uniform_tetrahedra},
              points{detail::vertex_points<dimension>(vertex_attributes)}
        {
            // Mixed solids start both offset arrays with a 0, so polyhedron p spans offsets[p] to
            // offsets[p + 1] and an empty solid has size 1 - 1 = 0 polyhedra.
            if (!uniform)
            {
                vertex_offsets.push_back(0);
                facet_offsets.push_back(0);
            }
        }

        // Storage layout: polyhedron p has the corners [vertex_begin(p),
        // vertex_begin(p) + size(p)) of `vertices` and the facets
        // [facet_begin(p), ...) of `adjacents`. A tetrahedral solid has a
        // fixed stride of 4 and no offset arrays.
        index_t nb_polyhedra() const
        {
            // For tetrahedra the count comes from the corners alone: 12 corners give 3 tetrahedra.
            return uniform ? static_cast<index_t>(vertices.size() / 4)
                           : static_cast<index_t>(vertex_offsets.size() - 1);
        }
        index_t vertex_begin(index_t polyhedron) const
        {
            // Tetrahedron 2 starts at corner 8; for mixed solids the stored offset is used.
            return uniform ? 4 * polyhedron : vertex_offsets[polyhedron];
        }
        index_t facet_begin(index_t polyhedron) const
        {
            return uniform ? 4 * polyhedron : facet_offsets[polyhedron];
        }
        local_index_t size(index_t polyhedron) const
        {
            // With vertex_offsets {0, 4, 12}, polyhedron 1 has 12 - 4 = 8 corners.
            return uniform ? 4
                           : static_cast<local_index_t>(vertex_offsets[polyhedron + 1] -
                                                        vertex_offsets[polyhedron]);
        }
        const detail::PolyhedronShape& shape(index_t polyhedron) const
        {
            // The shape table is chosen by corner count, so it supplies facet sizes, local facets
            // and local edges for every query below.
            return uniform ? detail::TETRAHEDRON_SHAPE
                           : detail::shape_of(size(polyhedron));
        }
        index_t vertex(index_t polyhedron, local_index_t local) const
        {
            return vertices[vertex_begin(polyhedron) + local];
        }
        // Writable reference used by link_facets, remove_polyhedra's caller paths and
        // set_polyhedron_adjacent to store a link in place.
        index_t& adjacent(const PolyhedronFacet& facet)
        {
            return adjacents[facet_begin(facet.polyhedron_id) + facet.facet_id];
        }
        index_t adjacent(const PolyhedronFacet& facet) const
        {
            return adjacents[facet_begin(facet.polyhedron_id) + facet.facet_id];
        }

        /// The facet's vertices padded with NO_ID, in the facet's order.
        template <index_t key_size>
        std::array<index_t, key_size> facet_tuple(const PolyhedronFacet& facet) const
        {
            // Tetrahedra use key_size 3 and fill every entry; with key_size 4 a triangle keeps
            // NO_ID in its last entry, so triangles and quads share one key type.
            std::array<index_t, key_size> tuple;
            tuple.fill(NO_ID);
            const auto& shape_facet = shape(facet.polyhedron_id).facets[facet.facet_id];
            const auto nb = shape(facet.polyhedron_id).facet_sizes[facet.facet_id];
            for (local_index_t k = 0; k < nb; k++)
            {
                tuple[k] = vertex(facet.polyhedron_id, shape_facet[k]);
            }
            return tuple;
        }

        // Visits corners by increasing polyhedron, then local corner; polyhedra_around_vertex
        // depends on that order to merge repeats.
        template <typename Callback>
        void visit_corners(const Callback& callback) const
        {
            for (index_t p = 0; p < nb_polyhedra(); p++)
            {
                for (local_index_t k = 0; k < size(p); k++)
                {
                    callback(p, k, vertex(p, k));
                }
            }
        }

        /// Links the unlinked facets two by two through a map from sorted
        /// vertex keys; a matched entry leaves the map, so it holds only the
        /// facets still waiting for their neighbour. Then checks that the
        /// solid is a volume (see facet_fault); if not, puts the links back
        /// as they were and throws FacetSharingError.
        template <index_t key_size>
        void link_facets(index_t nb_vertices)
        {
            using Key = std::array<index_t, key_size>;
            using Pending = std::pair<PolyhedronFacet, Key>;
            // Kept only for a solid that has links already: otherwise
            // putting them back clears them all.
            std::vector<index_t> links_before;
            // Only non-empty when some facet is already linked, so a first linking restores by
            // clearing everything instead of copying.
            if (std::any_of(adjacents.begin(), adjacents.end(),
                            [](index_t adjacent) { return adjacent != NO_ID; }))
            {
                links_before = adjacents;
            }
            // Polyhedra to report: two means two polyhedra on the same vertices, more means a
            // facet shared too often.
            std::vector<index_t> fault;
            // The keys of visit_distinct_facets, added as the pass meets
            // them: a pair's when it is linked, a border facet's once the
            // pass is over.
            detail::DistinctKeys<key_size> distinct{nb_vertices, adjacents.size() / 2};
            // Holds facets waiting for a partner, keyed by sorted vertices; matched entries are
            // erased, so it never holds two facets of one key.
            absl::flat_hash_map<Key, PolyhedronFacet> waiting;
            // The first callback yields each unlinked facet with its sorted key, the second only
            // prefetches that key's map slot, and the third does the matching.
            detail::with_lookahead<Pending>(
                [this](const auto& callback)
                {
                    for (index_t p = 0; p < nb_polyhedra(); p++)
                    {
                        for (local_index_t f = 0; f < shape(p).nb_facets; f++)
                        {
                            const PolyhedronFacet facet{p, f};
                            // Facets linked before are skipped, so a second call only links facets
                            // added since and leaves existing links as they are.
                            if (adjacent(facet) == NO_ID)
                            {
                                callback(Pending{
                                    facet,
                                    detail::sorted_key(facet_tuple<key_size>(facet))});
                            }
                        }
                    }
                },
                [&waiting](const Pending& pending) { waiting.prefetch(pending.second); },
                [this, &waiting, &fault, &distinct](const Pending& pending)
                {
                    const auto found = waiting.find(pending.second);
                    // First facet of a key waits. A third facet on an already matched key also
                    // lands here and ends as a border key, which then repeats the pair's key and
                    // makes facet_fault fail.
                    if (found == waiting.end())
                    {
                        waiting.emplace(pending.second, pending.first);
                        return;
                    }
                    const auto other = found->second;
                    waiting.erase(found);
                    const auto p = pending.first.polyhedron_id;
                    // A polyhedron with a repeated vertex may link two of its
                    // own facets: such a link is not checked.
                    if (p != other.polyhedron_id)
                    {
                        // A pair's key is added once, when its second facet arrives;
                        // visit_distinct_facets gives it again from the lower polyhedron's facet.
                        distinct.add(pending.second);
                        // Two polyhedra on the same vertices meet on every
                        // facet with no third one in between when nothing
                        // else is on their facets: found here only.
                        if (fault.empty() && same_vertices_across(pending.first, other))
                        {
                            // Only the first such pair is kept; its size of two selects the
                            // same_vertices kind below.
                            fault = {other.polyhedron_id, p};
                        }
                    }
                    // Links are written on both sides, so every linked pair is symmetric after the
                    // pass.
                    adjacent(pending.first) = other.polyhedron_id;
                    adjacent(other) = p;
                });
            // What is left in the map is unmatched: border facets, each added once.
            for (const auto& border : waiting)
            {
                distinct.add(border.first);
            }
            if (fault.empty())
            {
                // The volume check runs only when no same-vertices pair was found during the pass.
                fault = facet_fault<key_size>(distinct, links_before);
            }
            if (!fault.empty())
            {
                // Restoring means the solid is left exactly as before the call when it throws.
                if (links_before.empty())
                {
                    std::fill(adjacents.begin(), adjacents.end(), NO_ID);
                }
                else
                {
                    adjacents = std::move(links_before);
                }
                using Kind = detail::FacetSharingError::Kind;
                // Two reported polyhedra map to same_vertices, any other count to shared_facet.
                const auto kind = fault.size() == 2 ? Kind::same_vertices : Kind::shared_facet;
                throw detail::FacetSharingError{"SolidMeshBuilder::compute_polyhedron_adjacencies",
                                                kind, std::move(fault),
                                                uniform ? "Tetrahedra" : "Polyhedra"};
            }
        }

        /// same_vertices of the polyhedra of two facets on the same vertices:
        /// for tetrahedra, whether the vertices opposite the facets (local
        /// vertex f for facet f) are the same, one comparison per link where
        /// the comparison of the vertex lists took a third of the linking.
        bool same_vertices_across(const PolyhedronFacet& a, const PolyhedronFacet& b) const
        {
            if (uniform)
            {
                // Both facets carry the same three vertices, so equal opposite vertices mean both
                // tetrahedra have the same four.
                return vertex(a.polyhedron_id, a.facet_id) == vertex(b.polyhedron_id, b.facet_id);
            }
            return same_vertices(a.polyhedron_id, b.polyhedron_id);
        }

        bool same_vertices(index_t p, index_t q) const
        {
            const auto begin = vertices.begin();
            // Sizes are compared first so that the range starting at q's corners has at least
            // size(p) entries for is_permutation.
            return size(p) == size(q) &&
                   std::is_permutation(begin + vertex_begin(p), begin + vertex_begin(p) + size(p),
                                       begin + vertex_begin(q));
        }

        /// Calls callback(facet, sorted key) on the facets that link_facets
        /// met (those without a link in `links_before`, all when it is
        /// empty) and that are on no neighbour or are the facet of the lower
        /// polyhedron of a pair (a polyhedron linked to itself is left out).
        template <index_t key_size, typename Callback>
        void visit_distinct_facets(const std::vector<index_t>& links_before,
                                   const Callback& callback) const
        {
            for (index_t p = 0; p < nb_polyhedra(); p++)
            {
                for (local_index_t f = 0; f < shape(p).nb_facets; f++)
                {
                    const PolyhedronFacet facet{p, f};
                    // Facets linked before this call were never met by link_facets, so their keys
                    // were not added and must not be visited.
                    if (!links_before.empty() &&
                        links_before[facet_begin(p) + f] != NO_ID)
                    {
                        continue;
                    }
                    const auto across = adjacent(facet);
                    // A pair is visited from the lower polyhedron only, and across == p (a self
                    // link) is skipped, matching the keys link_facets added.
                    if (across == NO_ID || across > p)
                    {
                        callback(facet, detail::sorted_key(facet_tuple<key_size>(facet)));
                    }
                }
            }
        }

        /// Empty when the linked solid is a volume: the facets that
        /// visit_distinct_facets gives, whose keys were added to `distinct`,
        /// have pairwise distinct vertex sets (a third facet on the vertices
        /// of a linked pair, or two pairs on the same vertices, repeat one).
        /// Otherwise the polyhedra on the first repeated vertex set: two on
        /// the same vertices if there are, else the first three. The check
        /// costs a bit per facet; only a failure builds a hash map (a map of
        /// every facet made linking 7 times slower and took 180 bytes a
        /// tetrahedron in the mesh benchmark).
        template <index_t key_size>
        std::vector<index_t> facet_fault(const detail::DistinctKeys<key_size>& distinct,
                                         const std::vector<index_t>& links_before) const
        {
            using Key = std::array<index_t, key_size>;
            // Cheap check first: when it succeeds no map is built and the function returns empty.
            if (distinct.all_distinct(
                    [this, &links_before](const auto& callback)
                    {
                        visit_distinct_facets<key_size>(
                            links_before,
                            [&callback](const PolyhedronFacet&, const Key& key) { callback(key); });
                    }))
            {
                return {};
            }
            absl::flat_hash_map<Key, PolyhedronFacet> first;
            std::vector<index_t> polyhedra;
            visit_distinct_facets<key_size>(
                links_before,
                [&](const PolyhedronFacet& facet, const Key& key)
                {
                    // The first key seen twice triggers recording; once polyhedra is non-empty
                    // every later facet returns at once.
                    const auto inserted = first.emplace(key, facet);
                    if (!polyhedra.empty() || inserted.second)
                    {
                        return;
                    }
                    // Both facets of the repeated key are recorded with their neighbours, giving
                    // up to four polyhedra.
                    for (const auto& one : {inserted.first->second, facet})
                    {
                        polyhedra.push_back(one.polyhedron_id);
                        if (adjacent(one) != NO_ID)
                        {
                            polyhedra.push_back(adjacent(one));
                        }
                    }
                });
            // Sorting and removing duplicates makes the report ordered and free of repeats before
            // the pairwise search.
            std::sort(polyhedra.begin(), polyhedra.end());
            polyhedra.erase(std::unique(polyhedra.begin(), polyhedra.end()), polyhedra.end());
            for (std::size_t i = 0; i < polyhedra.size(); i++)
            {
                for (std::size_t j = i + 1; j < polyhedra.size(); j++)
                {
                    // A pair on the same vertices takes precedence, giving the two-element
                    // same_vertices report.
                    if (same_vertices(polyhedra[i], polyhedra[j]))
                    {
                        return {polyhedra[i], polyhedra[j]};
                    }
                }
            }
            // Otherwise the lowest three are kept: {2, 5, 9, 11} becomes {2, 5, 9}.
            polyhedra.resize(std::min<std::size_t>(polyhedra.size(), 3));
            return polyhedra;
        }

        void structure_changed()
        {
            // The release stores pair with the acquire load in refresh, so a reader seeing stale
            // sees it with the edit that set it.
            incidence.invalidate();
            edges_stale.store(true, std::memory_order_release);
            facets_stale.store(true, std::memory_order_release);
        }

        /// Brings enabled edges or facets up to date with the polyhedra.
        template <typename Elements>
        void refresh(const SolidMesh<dimension>& mesh,
                     const std::unique_ptr<Elements>& elements,
                     std::atomic<bool>& stale) const
        {
            // Fast path without the lock when the elements are current.
            if (!stale.load(std::memory_order_acquire))
            {
                return;
            }
            std::lock_guard<std::mutex> lock{elements_mutex};
            // Rechecked under the mutex because another thread may have refreshed while this one
            // waited; relaxed is enough since the mutex orders it.
            if (stale.load(std::memory_order_relaxed))
            {
                // update rebuilds from the polyhedra and remaps attributes; the flag is cleared
                // only after, so readers never see a half-built list as current.
                elements->update(mesh);
                stale.store(false, std::memory_order_release);
            }
        }

        /// Brings the enabled edges and facets up to date, so that their
        /// attributes have one value per element again.
        void refresh_enabled(const SolidMesh<dimension>& mesh) const
        {
            // Only enabled elements are refreshed; disabled ones have no object to update.
            if (edges)
            {
                refresh(mesh, edges, edges_stale);
            }
            if (facets)
            {
                refresh(mesh, facets, facets_stale);
            }
        }

        template <typename Elements>
        void enable(const SolidMesh<dimension>& mesh, std::unique_ptr<Elements>& elements,
                    std::atomic<bool>& stale) const
        {
            {
                // Creation under the mutex so two threads enabling at once make one object.
                std::lock_guard<std::mutex> lock{elements_mutex};
                if (!elements)
                {
                    elements.reset(new Elements);
                    // A new object is empty, so it is marked stale to be built from the polyhedra
                    // by the refresh below.
                    stale.store(true, std::memory_order_release);
                }
            }
            // Called after the inner scope ends: refresh locks the same std::mutex, which is not
            // recursive.
            refresh(mesh, elements, stale);
        }

        // True for tetrahedra-only solids: stride 4, no offset arrays, and add_polyhedron refuses
        // other sizes.
        bool uniform;
        // Corner vertices of all polyhedra, back to back, in the layout above.
        std::vector<index_t> vertices;
        // One entry per local facet: the neighbouring polyhedron, or NO_ID on the border.
        std::vector<index_t> adjacents;
        // Mixed solids only: nb_polyhedra() + 1 entries, the last one the end of vertices.
        std::vector<index_t> vertex_offsets;
        std::vector<index_t> facet_offsets;
        mutable AttributeManager polyhedron_attributes;
        // Corner lists per vertex for polyhedra_around_vertex; invalidated by structure_changed
        // and rename_vertices.
        detail::VertexIncidence incidence;
        std::shared_ptr<VariableAttribute<Point<dimension>>> points;
        // Null until enable_edges; once created it is kept and only refreshed.
        mutable std::unique_ptr<SolidEdges<dimension>> edges;
        mutable std::unique_ptr<SolidFacets<dimension>> facets;
        mutable std::atomic<bool> edges_stale{true};
        mutable std::atomic<bool> facets_stale{true};
        mutable std::mutex elements_mutex;
    };

    template <index_t dimension>
    SolidMesh<dimension>::SolidMesh(bool uniform_tetrahedra)
        : impl_{std::make_unique<Impl>(vertex_attribute_manager(), uniform_tetrahedra)}
    {
    }

    template <index_t dimension>
    SolidMesh<dimension>::~SolidMesh() = default;

    template <index_t dimension>
    const Point<dimension>& SolidMesh<dimension>::point(index_t vertex) const
    {
        // Reads the vertex's entry in the shared point attribute; the vertex must be below
        // nb_vertices().
        return impl_->points->value(vertex);
    }

    template <index_t dimension>
    index_t SolidMesh<dimension>::nb_polyhedra() const
    {
        return impl_->nb_polyhedra();
    }

    template <index_t dimension>
    local_index_t SolidMesh<dimension>::nb_polyhedron_vertices(index_t polyhedron) const
    {
        return impl_->size(polyhedron);
    }

    template <index_t dimension>
    local_index_t SolidMesh<dimension>::nb_polyhedron_facets(index_t polyhedron) const
    {
        return impl_->shape(polyhedron).nb_facets;
    }

    template <index_t dimension>
    local_index_t SolidMesh<dimension>::nb_polyhedron_facet_vertices(
        const PolyhedronFacet& facet) const
    {
        return impl_->shape(facet.polyhedron_id).facet_sizes[facet.facet_id];
    }

    template <index_t dimension>
    index_t SolidMesh<dimension>::polyhedron_vertex(
        const PolyhedronVertex& polyhedron_vertex) const
    {
        return impl_->vertex(polyhedron_vertex.polyhedron_id,
                             polyhedron_vertex.vertex_id);
    }

    template <index_t dimension>
    PolyhedronVertices SolidMesh<dimension>::polyhedron_vertices(index_t polyhedron) const
    {
        // A view of the polyhedron's corner range in the stored order.
        const auto begin = impl_->vertices.begin() + impl_->vertex_begin(polyhedron);
        return PolyhedronVertices(begin, begin + impl_->size(polyhedron));
    }

    template <index_t dimension>
    local_index_t SolidMesh<dimension>::polyhedron_facet_vertex_id(
        const PolyhedronFacetVertex& facet_vertex) const
    {
        const auto& facet = facet_vertex.polyhedron_facet;
        return impl_->shape(facet.polyhedron_id)
            .facets[facet.facet_id][facet_vertex.vertex_id];
    }

    template <index_t dimension>
    index_t SolidMesh<dimension>::polyhedron_facet_vertex(
        const PolyhedronFacetVertex& facet_vertex) const
    {
        return impl_->vertex(facet_vertex.polyhedron_facet.polyhedron_id,
                             polyhedron_facet_vertex_id(facet_vertex));
    }

    template <index_t dimension>
    PolyhedronFacetVertices SolidMesh<dimension>::polyhedron_facet_vertices(
        const PolyhedronFacet& facet) const
    {
        // Built at full width, then only the facet's own number of vertices is kept, dropping the
        // NO_ID padding.
        const auto tuple = impl_->template facet_tuple<4>(facet);
        return PolyhedronFacetVertices(
            tuple.begin(), tuple.begin() + nb_polyhedron_facet_vertices(facet));
    }

    template <index_t dimension>
    PolyhedronFacetsVertices SolidMesh<dimension>::polyhedron_facets_vertices(
        index_t polyhedron) const
    {
        PolyhedronFacetsVertices result;
        for (local_index_t f = 0; f < nb_polyhedron_facets(polyhedron); f++)
        {
            result.push_back(polyhedron_facet_vertices({polyhedron, f}));
        }
        return result;
    }

    template <index_t dimension>
    PolyhedronEdgesVertices SolidMesh<dimension>::polyhedron_edges_vertices(
        index_t polyhedron) const
    {
        PolyhedronEdgesVertices result;
        const auto& shape = impl_->shape(polyhedron);
        for (local_index_t e = 0; e < shape.nb_edges; e++)
        {
            result.push_back({impl_->vertex(polyhedron, shape.edges[e][0]),
                              impl_->vertex(polyhedron, shape.edges[e][1])});
        }
        return result;
    }

    template <index_t dimension>
    absl::optional<index_t> SolidMesh<dimension>::polyhedron_adjacent(
        const PolyhedronFacet& facet) const
    {
        const auto adjacent = impl_->adjacent(facet);
        if (adjacent == NO_ID)
        {
            return absl::nullopt;
        }
        return adjacent;
    }

    template <index_t dimension>
    absl::optional<PolyhedronFacet> SolidMesh<dimension>::polyhedron_adjacent_facet(
        const PolyhedronFacet& facet) const
    {
        const auto adjacent = impl_->adjacent(facet);
        if (adjacent == NO_ID)
        {
            return absl::nullopt;
        }
        // The neighbour's matching facet is found by comparing sorted keys, so vertex order within
        // the facets does not matter.
        const auto key = detail::sorted_key(impl_->template facet_tuple<4>(facet));
        for (local_index_t f = 0; f < nb_polyhedron_facets(adjacent); f++)
        {
            const PolyhedronFacet candidate{adjacent, f};
            if (detail::sorted_key(impl_->template facet_tuple<4>(candidate)) == key)
            {
                return candidate;
            }
        }
        // Reached when the stored link names a polyhedron with no facet on these vertices, for
        // example a link written by set_polyhedron_adjacent.
        return absl::nullopt;
    }

    template <index_t dimension>
    bool SolidMesh<dimension>::is_polyhedron_facet_on_border(
        const PolyhedronFacet& facet) const
    {
        return impl_->adjacent(facet) == NO_ID;
    }

    template <index_t dimension>
    PolyhedraAroundVertex SolidMesh<dimension>::polyhedra_around_vertex(
        index_t vertex) const
    {
        PolyhedraAroundVertex result;
        // The incidence receives visit_corners as the way to list every corner when it needs to
        // build its tables.
        const auto corners = impl_->incidence.corners(
            vertex, nb_vertices(),
            [this](const auto& callback) { impl_->visit_corners(callback); });
        for (const auto& corner : corners)
        {
            // Corners come by increasing polyhedron: a repeated vertex gives
            // consecutive entries.
            if (result.empty() || result.back() != corner.element)
            {
                result.push_back(corner.element);
            }
        }
        return result;
    }

    template <index_t dimension>
    bool SolidMesh<dimension>::is_vertex_isolated(index_t vertex) const
    {
        return polyhedra_around_vertex(vertex).empty();
    }

    template <index_t dimension>
    absl::optional<local_index_t> SolidMesh<dimension>::vertex_in_polyhedron(
        index_t polyhedron, index_t vertex) const
    {
        // Linear scan returning the first local index holding the vertex, so with a repeated
        // vertex the lowest one.
        for (local_index_t k = 0; k < impl_->size(polyhedron); k++)
        {
            if (impl_->vertex(polyhedron, k) == vertex)
            {
                return k;
            }
        }
        return absl::nullopt;
    }

    template <index_t dimension>
    absl::optional<PolyhedronFacetEdge>
    SolidMesh<dimension>::polyhedron_facet_edge_from_vertices(
        const std::array<index_t, 2>& edge_vertices, index_t polyhedron) const
    {
        const auto& shape = impl_->shape(polyhedron);
        for (local_index_t f = 0; f < shape.nb_facets; f++)
        {
            const auto nb = shape.facet_sizes[f];
            for (local_index_t e = 0; e < nb; e++)
            {
                // Facet edges join consecutive facet vertices cyclically: on a triangle, edge 2
                // joins facet vertices 2 and 0.
                const auto v0 = impl_->vertex(polyhedron, shape.facets[f][e]);
                const auto v1 = impl_->vertex(polyhedron, shape.facets[f][(e + 1) % nb]);
                // Either orientation matches; the first facet and edge found are returned.
                if ((v0 == edge_vertices[0] && v1 == edge_vertices[1]) ||
                    (v0 == edge_vertices[1] && v1 == edge_vertices[0]))
                {
                    return PolyhedronFacetEdge{{polyhedron, f}, e};
                }
            }
        }
        return absl::nullopt;
    }

    template <index_t dimension>
    double SolidMesh<dimension>::edge_length(
        const std::array<index_t, 2>& edge_vertices) const
    {
        return Vector<dimension>{point(edge_vertices[0]), point(edge_vertices[1])}
            .length();
    }

    template <index_t dimension>
    Point<dimension> SolidMesh<dimension>::edge_barycenter(
        const std::array<index_t, 2>& edge_vertices) const
    {
        // The midpoint, the mean of the two end points.
        return (point(edge_vertices[0]) + point(edge_vertices[1])) * 0.5;
    }

    template <index_t dimension>
    AttributeManager& SolidMesh<dimension>::polyhedron_attribute_manager() const
    {
        return impl_->polyhedron_attributes;
    }

    template <index_t dimension>
    void SolidMesh<dimension>::enable_edges() const
    {
        impl_->enable(*this, impl_->edges, impl_->edges_stale);
    }

    template <index_t dimension>
    bool SolidMesh<dimension>::are_edges_enabled() const
    {
        return impl_->edges != nullptr;
    }

    template <index_t dimension>
    const SolidEdges<dimension>& SolidMesh<dimension>::edges() const
    {
        if (!impl_->edges)
        {
            throw QuenmarException{"[SolidMesh::edges] Edges are not enabled"};
        }
        // Refreshed before returning, so the edges reflect every edit since the last access.
        impl_->refresh(*this, impl_->edges, impl_->edges_stale);
        return *impl_->edges;
    }

    template <index_t dimension>
    void SolidMesh<dimension>::enable_facets() const
    {
        impl_->enable(*this, impl_->facets, impl_->facets_stale);
    }

    template <index_t dimension>
    bool SolidMesh<dimension>::are_facets_enabled() const
    {
        return impl_->facets != nullptr;
    }

    template <index_t dimension>
    const SolidFacets<dimension>& SolidMesh<dimension>::facets() const
    {
        if (!impl_->facets)
        {
            throw QuenmarException{"[SolidMesh::facets] Facets are not enabled"};
        }
        impl_->refresh(*this, impl_->facets, impl_->facets_stale);
        return *impl_->facets;
    }

    template <index_t dimension>
    index_t SolidMesh<dimension>::add_polyhedron(absl::Span<const index_t> vertices)
    {
        // Four vertices are always allowed, eight only in a mixed solid: 8 in a tetrahedral solid
        // or 6 in any solid throws.
        if (vertices.size() != 4 && (impl_->uniform || vertices.size() != 8))
        {
            throw QuenmarException{
                "[SolidMeshBuilder::create_polyhedron] A polyhedron of ", vertices.size(),
                " vertices is not allowed in a ", type_name()};
        }
        for (const auto vertex : vertices)
        {
            // Every vertex is checked before anything is stored, so a bad input leaves the solid
            // unchanged.
            detail::check_vertex(vertex, nb_vertices(),
                                 "[SolidMeshBuilder::create_polyhedron]");
        }
        // The new polyhedron's index is the count before appending.
        const auto polyhedron = nb_polyhedra();
        impl_->vertices.insert(impl_->vertices.end(), vertices.begin(), vertices.end());
        const auto nb_facets =
            detail::shape_of(static_cast<local_index_t>(vertices.size())).nb_facets;
        // New facets start unlinked; compute_polyhedron_adjacencies links them later.
        impl_->adjacents.resize(impl_->adjacents.size() + nb_facets, NO_ID);
        if (!impl_->uniform)
        {
            // Pushing the new end offsets keeps size(p) and facet_begin(p) correct for the
            // appended polyhedron.
            impl_->vertex_offsets.push_back(static_cast<index_t>(impl_->vertices.size()));
            impl_->facet_offsets.push_back(static_cast<index_t>(impl_->adjacents.size()));
        }
        // Polyhedron attributes grow to one value per polyhedron, the new one taking defaults.
        impl_->polyhedron_attributes.resize(polyhedron + 1);
        // Existing edge and facet indices survive because the rebuild numbers by first appearance
        // and the older polyhedra come first.
        impl_->structure_changed();
        return polyhedron;
    }

    template <index_t dimension>
    void SolidMesh<dimension>::set_polyhedron_vertex(
        const PolyhedronVertex& polyhedron_vertex, index_t vertex)
    {
        impl_->vertices[impl_->vertex_begin(polyhedron_vertex.polyhedron_id) +
                        polyhedron_vertex.vertex_id] = vertex;
        // Only the corner changes here; any facet link involving it is left to the caller.
        impl_->structure_changed();
    }

    template <index_t dimension>
    void SolidMesh<dimension>::set_polyhedron_adjacent(const PolyhedronFacet& facet,
                                                       index_t adjacent)
    {
        // Writes this side of the link only and does not mark the structure changed.
        impl_->adjacent(facet) = adjacent;
    }

    template <index_t dimension>
    void SolidMesh<dimension>::compute_polyhedron_adjacencies()
    {
        // Tetrahedra only: three-vertex keys; otherwise four with NO_ID
        // padding for triangles.
        if (impl_->uniform)
        {
            // Tetrahedra have only triangular facets, so three-entry keys suffice.
            impl_->template link_facets<3>(nb_vertices());
        }
        else
        {
            // Mixed solids use four-entry keys, with NO_ID padding for triangles.
            impl_->template link_facets<4>(nb_vertices());
        }
    }

    template <index_t dimension>
    std::vector<index_t> SolidMesh<dimension>::remove_polyhedra(
        const std::vector<bool>& to_delete)
    {
        // The mask must have one entry per polyhedron.
        detail::check_mask_size(to_delete, nb_polyhedra(),
                                "[SolidMeshBuilder::delete_polyhedra]");
        // old2new[p] is the new index of a kept polyhedron; it also renumbers the neighbour links
        // below.
        auto old2new = detail::mapping_from_mask(to_delete);
        // Compacting in place: every slot written (new polyhedron
        // old2new[p] <= p, corners and facets before p's) was read already.
        auto& impl = *impl_;
        // Write cursors into vertices and adjacents, never ahead of the read position.
        index_t next_vertex{0};
        index_t next_facet{0};
        const auto nb = nb_polyhedra();
        for (index_t p = 0; p < nb; p++)
        {
            if (to_delete[p])
            {
                continue;
            }
            // Read before this iteration writes offsets[old2new[p]], which equals offsets[p] when
            // nothing before p was deleted.
            const auto vertex_begin = impl.vertex_begin(p);
            const auto facet_begin = impl.facet_begin(p);
            const auto nb_vertices = impl.size(p);
            const auto nb_facets = impl.shape(p).nb_facets;
            if (!impl.uniform)
            {
                impl.vertex_offsets[old2new[p]] = next_vertex;
                impl.facet_offsets[old2new[p]] = next_facet;
            }
            for (local_index_t k = 0; k < nb_vertices; k++)
            {
                impl.vertices[next_vertex++] = impl.vertices[vertex_begin + k];
            }
            for (local_index_t f = 0; f < nb_facets; f++)
            {
                const auto adjacent = impl.adjacents[facet_begin + f];
                // Links are renumbered through old2new so they name the new indices.
                impl.adjacents[next_facet++] =
                    adjacent == NO_ID ? NO_ID : old2new[adjacent];
            }
        }
        // Truncation drops the tail left behind by compaction.
        impl.vertices.resize(next_vertex);
        impl.adjacents.resize(next_facet);
        if (!impl.uniform)
        {
            // With three polyhedra and the middle one deleted, nb_kept is 2 and each offset array
            // becomes three entries ending at the new totals.
            const auto nb_kept = static_cast<index_t>(
                nb - std::count(to_delete.begin(), to_delete.end(), true));
            impl.vertex_offsets.resize(nb_kept + 1);
            impl.vertex_offsets[nb_kept] = next_vertex;
            impl.facet_offsets.resize(nb_kept + 1);
            impl.facet_offsets[nb_kept] = next_facet;
        }
        // Attributes are compacted with the same mask, so values stay with their polyhedra.
        impl.polyhedron_attributes.delete_elements(to_delete);
        impl.structure_changed();
        // A facet or edge attribute held across the deletion drops the values
        // of the elements gone now, not at the next facets() or edges().
        impl.refresh_enabled(*this);
        // Returned so callers can renumber their own references to polyhedra.
        return old2new;
    }

    template <index_t dimension>
    std::vector<bool> SolidMesh<dimension>::isolated_vertices() const
    {
        // Every vertex starts isolated and each corner clears its vertex, so one pass over the
        // corners suffices.
        std::vector<bool> isolated(nb_vertices(), true);
        for (const auto vertex : impl_->vertices)
        {
            isolated[vertex] = false;
        }
        return isolated;
    }

    template <index_t dimension>
    void SolidMesh<dimension>::rename_vertices(const std::vector<index_t>& old2new)
    {
        // Edges and facets are first brought up to date under the old
        // numbering, then renamed in place: their order and attributes stay.
        impl_->refresh_enabled(*this);
        // Renamed in place rather than rebuilt, so element order and attribute values are
        // unchanged.
        if (impl_->edges)
        {
            impl_->edges->rename_vertices(old2new);
        }
        if (impl_->facets)
        {
            impl_->facets->rename_vertices(old2new);
        }
        // Each corner must have a valid entry in old2new.
        for (auto& vertex : impl_->vertices)
        {
            vertex = old2new[vertex];
        }
        // The stale flags stay clear: connectivity is unchanged, only names, and the edges and
        // facets were renamed above.
        impl_->incidence.invalidate();
    }

    template <index_t dimension>
    typename SolidMesh<dimension>::TetrahedraStorage
        SolidMesh<dimension>::tetrahedra_storage() const
    {
        // A mixed solid returns empty spans; SolidFacets::update then finds no link and falls back
        // to hashing every local facet.
        if (!impl_->uniform)
        {
            return {};
        }
        return {impl_->vertices, impl_->adjacents};
    }

    // Explicit instantiation for three dimensions, the only one exported.
    template class QUENMAR_MESH_API SolidMesh<3>;
}  // namespace orvel
