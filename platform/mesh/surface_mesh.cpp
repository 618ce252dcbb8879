/*
 * Stores the polygons of a SurfaceMesh in flat arrays held by a private Impl. One array holds the
 * corner vertices of all polygons end to end, a second holds one adjacent polygon per corner (the
 * neighbour across the edge starting there), and offsets marks where each polygon begins. Queries
 * read these arrays through Impl's slot and edge helpers. The vertex-to-corner index in incidence
 * is rebuilt only on demand, so each edit that adds, changes or moves corners invalidates it. The
 * private edit methods are reached through SurfaceMeshBuilder, which adds range checks on some of
 * them, and normals are computed only in 3D.
 */
#include "platform/mesh/surface_mesh.h"

#include <algorithm>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/detail/vertex_incidence.h"
#include "platform/mesh/detail/vertex_points.h"

namespace orvel
{
    template <index_t dimension>
    class SurfaceMesh<dimension>::Impl
    {
    public:
        // points is obtained once from the vertex attribute manager; point() and area_vector read
        // positions through it.
        Impl(AttributeManager& vertex_attributes, local_index_t max_size)
            : max_polygon_size{max_size},
              points{detail::vertex_points<dimension>(vertex_attributes)}
        {
        }

        // offsets always holds one more entry than there are polygons, starting as the single 0 of
        // an empty mesh, so this gives 0 until the first add_polygon.
        index_t nb_polygons() const { return static_cast<index_t>(offsets.size() - 1); }
        // Vertex count from two consecutive offsets; e.g. offsets {0, 3, 7} give polygon 1 a size
        // of 4.
        local_index_t size(index_t polygon) const
        {
            return static_cast<local_index_t>(offsets[polygon + 1] - offsets[polygon]);
        }
        /// Position of a polygon corner or edge in the flat arrays.
        index_t slot(index_t polygon, local_index_t local) const
        {
            // No range check here; callers pass valid polygons, and local numbers a vertex or an
            // edge since both run from 0 to size - 1.
            return offsets[polygon] + local;
        }
        std::array<index_t, 2> edge_vertices(const PolygonEdge& edge) const
        {
            // The second end wraps to local vertex 0 after the last one: for a quad, edge 3 runs
            // from local vertex 3 to local vertex 0.
            const auto next =
                static_cast<local_index_t>((edge.edge_id + 1) % size(edge.polygon_id));
            return {vertices[slot(edge.polygon_id, edge.edge_id)],
                    vertices[slot(edge.polygon_id, next)]};
        }

        // Calls callback(polygon, local vertex, vertex) for every corner, by increasing polygon
        // then local vertex; polygons_around_vertex hands this walk to the incidence index.
        template <typename Callback>
        void visit_corners(const Callback& callback) const
        {
            for (index_t p = 0; p < nb_polygons(); p++)
            {
                for (local_index_t k = 0; k < size(p); k++)
                {
                    callback(p, k, vertices[slot(p, k)]);
                }
            }
        }

        /// Newell's vector of a polygon: sum of (p_k - p_0) x (p_k+1 - p_0),
        /// twice the area times the unit normal.
        Vector<3> area_vector(index_t polygon) const
        {
            // Sums cross products over the fan of triangles (p0, pk, pk+1), so a triangle runs the
            // loop once; outside 3D the loop is compiled out and the default-constructed vector is
            // returned.
            Vector<3> sum;
            if constexpr (dimension == 3)
            {
                const auto& origin = points->value(vertices[slot(polygon, 0)]);
                for (local_index_t k = 1; k + 1 < size(polygon); k++)
                {
                    const Vector<3> a{origin, points->value(vertices[slot(polygon, k)])};
                    const Vector<3> b{origin,
                                      points->value(vertices[slot(polygon, k + 1)])};
                    sum += a.cross(b);
                }
            }
            return sum;
        }

        // Upper bound on a polygon's vertex count, enforced by add_polygon.
        local_index_t max_polygon_size;
        // Polygon p has the corners [offsets[p], offsets[p + 1]) of `vertices`;
        // adjacents[c] is the polygon across the edge starting at corner c.
        std::vector<index_t> vertices;
        // Same length as vertices; NO_ID marks a border edge.
        std::vector<index_t> adjacents;
        std::vector<index_t> offsets{0};
        // mutable so polygon_attribute_manager can return a writable reference from a const mesh;
        // resized on add and compacted on remove.
        mutable AttributeManager polygon_attributes;
        // Invalidated by every edit that adds, changes or moves corner vertices, so
        // polygons_around_vertex never reads stale corners.
        detail::VertexIncidence incidence;
        std::shared_ptr<VariableAttribute<Point<dimension>>> points;
    };

    template <index_t dimension>
    SurfaceMesh<dimension>::SurfaceMesh(local_index_t max_polygon_size)
        : impl_{std::make_unique<Impl>(vertex_attribute_manager(), max_polygon_size)}
    {
    }

    template <index_t dimension>
    SurfaceMesh<dimension>::~SurfaceMesh() = default;

    template <index_t dimension>
    const Point<dimension>& SurfaceMesh<dimension>::point(index_t vertex) const
    {
        return impl_->points->value(vertex);
    }

    template <index_t dimension>
    index_t SurfaceMesh<dimension>::nb_polygons() const
    {
        return impl_->nb_polygons();
    }

    template <index_t dimension>
    local_index_t SurfaceMesh<dimension>::nb_polygon_vertices(index_t polygon) const
    {
        return impl_->size(polygon);
    }

    template <index_t dimension>
    index_t SurfaceMesh<dimension>::polygon_vertex(
        const PolygonVertex& polygon_vertex) const
    {
        return impl_
            ->vertices[impl_->slot(polygon_vertex.polygon_id, polygon_vertex.vertex_id)];
    }

    template <index_t dimension>
    PolygonVertices SurfaceMesh<dimension>::polygon_vertices(index_t polygon) const
    {
        const auto begin = impl_->vertices.begin() + impl_->offsets[polygon];
        return PolygonVertices(begin, begin + impl_->size(polygon));
    }

    template <index_t dimension>
    std::array<index_t, 2> SurfaceMesh<dimension>::polygon_edge_vertices(
        const PolygonEdge& polygon_edge) const
    {
        return impl_->edge_vertices(polygon_edge);
    }

    template <index_t dimension>
    absl::optional<index_t> SurfaceMesh<dimension>::polygon_adjacent(
        const PolygonEdge& polygon_edge) const
    {
        // The adjacent is stored at the corner where the edge starts.
        const auto adjacent =
            impl_->adjacents[impl_->slot(polygon_edge.polygon_id, polygon_edge.edge_id)];
        if (adjacent == NO_ID)
        {
            return absl::nullopt;
        }
        return adjacent;
    }

    template <index_t dimension>
    absl::optional<PolygonEdge> SurfaceMesh<dimension>::polygon_adjacent_edge(
        const PolygonEdge& polygon_edge) const
    {
        const auto adjacent = polygon_adjacent(polygon_edge);
        if (!adjacent)
        {
            return absl::nullopt;
        }
        // Searches the neighbour's edges for the same two vertices in either direction, so
        // consistently and oppositely oriented neighbours both match; the first match wins, and
        // the result is empty if the neighbour has no such edge.
        const auto vertices = impl_->edge_vertices(polygon_edge);
        for (local_index_t e = 0; e < impl_->size(adjacent.value()); e++)
        {
            const PolygonEdge candidate{adjacent.value(), e};
            const auto other = impl_->edge_vertices(candidate);
            if ((other[0] == vertices[1] && other[1] == vertices[0]) ||
                (other[0] == vertices[0] && other[1] == vertices[1]))
            {
                return candidate;
            }
        }
        return absl::nullopt;
    }

    template <index_t dimension>
    bool SurfaceMesh<dimension>::is_edge_on_border(const PolygonEdge& polygon_edge) const
    {
        return !polygon_adjacent(polygon_edge);
    }

    template <index_t dimension>
    bool SurfaceMesh<dimension>::is_vertex_on_border(index_t vertex) const
    {
        for (const auto& corner : polygons_around_vertex(vertex))
        {
            const auto size = impl_->size(corner.polygon_id);
            // Local edge ending at this corner: for corner 0 of a quad it is edge 3. Both the edge
            // leaving and the edge entering the vertex are tested.
            const auto previous =
                static_cast<local_index_t>((corner.vertex_id + size - 1) % size);
            if (is_edge_on_border({corner.polygon_id, corner.vertex_id}) ||
                is_edge_on_border({corner.polygon_id, previous}))
            {
                return true;
            }
        }
        return false;
    }

    template <index_t dimension>
    PolygonsAroundVertex SurfaceMesh<dimension>::polygons_around_vertex(
        index_t vertex) const
    {
        // The corner walk is passed as a lambda so the incidence index can be rebuilt from the
        // flat arrays after an edit.
        return impl_->incidence.template corner_list<PolygonsAroundVertex>(
            vertex, nb_vertices(),
            [this](const auto& callback) { impl_->visit_corners(callback); });
    }

    template <index_t dimension>
    bool SurfaceMesh<dimension>::is_vertex_isolated(index_t vertex) const
    {
        return polygons_around_vertex(vertex).empty();
    }

    template <index_t dimension>
    absl::optional<Vector<dimension>> SurfaceMesh<dimension>::polygon_normal(
        index_t polygon) const
    {
        if constexpr (dimension == 3)
        {
            const auto area = impl_->area_vector(polygon);
            // Negated comparison so a NaN length also gives an empty result; collinear or repeated
            // points give a length at or below the threshold.
            if (!(area.length() > 1e-30))
            {
                return absl::nullopt;
            }
            return area.normalize();
        }
        else
        {
            throw QuenmarException{
                "[SurfaceMesh::polygon_normal] Normals exist in 3D only"};
        }
    }

    template <index_t dimension>
    absl::optional<Vector<dimension>> SurfaceMesh<dimension>::polygon_vertex_normal(
        index_t vertex) const
    {
        if constexpr (dimension == 3)
        {
            // Each polygon contributes once per corner it has on the vertex, weighted by its
            // vector's length (twice its area).
            Vector<3> sum;
            for (const auto& corner : polygons_around_vertex(vertex))
            {
                sum += impl_->area_vector(corner.polygon_id);
            }
            if (!(sum.length() > 1e-30))
            {
                return absl::nullopt;
            }
            return sum.normalize();
        }
        else
        {
            throw QuenmarException{
                "[SurfaceMesh::polygon_vertex_normal] Normals exist in 3D only"};
        }
    }

    template <index_t dimension>
    AttributeManager& SurfaceMesh<dimension>::polygon_attribute_manager() const
    {
        return impl_->polygon_attributes;
    }

    template <index_t dimension>
    index_t SurfaceMesh<dimension>::add_polygon(absl::Span<const index_t> vertices)
    {
        // Every check comes before any array is touched, so a throw leaves the mesh unchanged;
        // e.g. 4 vertices on a mesh whose max size is 3 are rejected.
        if (vertices.size() < 3 || vertices.size() > impl_->max_polygon_size)
        {
            throw QuenmarException{"[SurfaceMeshBuilder::create_polygon] A polygon of ",
                                   vertices.size(), " vertices is not allowed in a ",
                                   type_name()};
        }
        for (const auto vertex : vertices)
        {
            detail::check_vertex(vertex, nb_vertices(),
                                 "[SurfaceMeshBuilder::create_polygon]");
        }
        const auto polygon = nb_polygons();
        // Appends the corners, gives them NO_ID adjacents, then closes the polygon with a new
        // offset: a triangle on an empty mesh turns offsets into {0, 3}.
        impl_->vertices.insert(impl_->vertices.end(), vertices.begin(), vertices.end());
        impl_->adjacents.resize(impl_->vertices.size(), NO_ID);
        impl_->offsets.push_back(static_cast<index_t>(impl_->vertices.size()));
        impl_->polygon_attributes.resize(polygon + 1);
        impl_->incidence.invalidate();
        return polygon;
    }

    template <index_t dimension>
    void SurfaceMesh<dimension>::set_polygon_vertex(const PolygonVertex& polygon_vertex,
                                                    index_t vertex)
    {
        // No check here: the builder validates the vertex and the position. Adjacencies are kept
        // even though the ends of the two touching edges change.
        impl_
            ->vertices[impl_->slot(polygon_vertex.polygon_id, polygon_vertex.vertex_id)] =
            vertex;
        impl_->incidence.invalidate();
    }

    template <index_t dimension>
    void SurfaceMesh<dimension>::set_polygon_adjacent(const PolygonEdge& polygon_edge,
                                                      index_t adjacent)
    {
        // One direction only; the other polygon's entry is left untouched.
        impl_->adjacents[impl_->slot(polygon_edge.polygon_id, polygon_edge.edge_id)] =
            adjacent;
    }

    template <index_t dimension>
    void SurfaceMesh<dimension>::compute_polygon_adjacencies()
    {
        // The unlinked edges under their sorted vertex pair, ordered by pair
        // and then by visit: edges of one pair link two by two in the order
        // they come. One sorted array instead of a hash map of waiting edges:
        // a model component's mesh often holds a single triangle.
        struct Unlinked
        {
            // Low vertex in the upper 32 bits, high vertex in the lower: edges (5, 2) and (2, 5)
            // both get (2 << 32) | 5, so opposite orientations match.
            std::uint64_t key;
            // Corner where the edge starts, which receives the link.
            index_t slot;
            index_t polygon;
        };
        std::vector<Unlinked> unlinked;
        unlinked.reserve(impl_->vertices.size());
        for (index_t p = 0; p < nb_polygons(); p++)
        {
            for (local_index_t e = 0; e < impl_->size(p); e++)
            {
                const auto slot = impl_->slot(p, e);
                // Edges already linked are skipped, so links set by hand are kept and never paired
                // again.
                if (impl_->adjacents[slot] != NO_ID)
                {
                    continue;
                }
                const auto vertices = impl_->edge_vertices({p, e});
                const auto low = std::min(vertices[0], vertices[1]);
                const auto high = std::max(vertices[0], vertices[1]);
                unlinked.push_back({(std::uint64_t{low} << 32) | high, slot, p});
            }
        }
        // Slots grow with the visit, so they break ties in visit order.
        std::sort(unlinked.begin(), unlinked.end(),
                  [](const Unlinked& a, const Unlinked& b)
                  { return a.key != b.key ? a.key < b.key : a.slot < b.slot; });
        // Walks runs of equal keys two at a time: a run of two links once, a run of three links
        // its first two edges and leaves the third a border, a run of four makes two links.
        for (std::size_t i = 0; i + 1 < unlinked.size();)
        {
            if (unlinked[i].key != unlinked[i + 1].key)
            {
                i++;
                continue;
            }
            impl_->adjacents[unlinked[i].slot] = unlinked[i + 1].polygon;
            impl_->adjacents[unlinked[i + 1].slot] = unlinked[i].polygon;
            i += 2;
        }
    }

    template <index_t dimension>
    std::vector<index_t> SurfaceMesh<dimension>::remove_polygons(
        const std::vector<bool>& to_delete)
    {
        // The mask must have exactly one flag per polygon.
        detail::check_mask_size(to_delete, nb_polygons(),
                                "[SurfaceMeshBuilder::delete_polygons]");
        auto old2new = detail::mapping_from_mask(to_delete);
        // Next free corner slot in the compacted arrays.
        index_t next{0};
        for (index_t p = 0; p < nb_polygons(); p++)
        {
            const auto begin = impl_->offsets[p];
            const auto end = impl_->offsets[p + 1];
            // Compacting in place: the slots written (new polygon old2new[p] <= p,
            // corners before `begin`) have all been read already.
            if (to_delete[p])
            {
                continue;
            }
            const auto new_begin = next;
            for (index_t c = begin; c < end; c++, next++)
            {
                impl_->vertices[next] = impl_->vertices[c];
                const auto adjacent = impl_->adjacents[c];
                // Neighbours are renumbered through old2new, which holds NO_ID for deleted
                // polygons, so edges facing them become borders.
                impl_->adjacents[next] = adjacent == NO_ID ? NO_ID : old2new[adjacent];
            }
            // Only offsets at or below p are written, and those have been read; e.g. sizes 3, 4, 3
            // with polygon 1 deleted: polygon 2's corners 7-9 move to 3-5 and offsets[1] becomes
            // 3.
            impl_->offsets[old2new[p]] = new_begin;
        }
        // In that example nb_kept is 2 and offsets end as {0, 3, 6}.
        const auto nb_kept = static_cast<index_t>(
            old2new.size() - std::count(to_delete.begin(), to_delete.end(), true));
        impl_->offsets.resize(nb_kept + 1);
        impl_->offsets[nb_kept] = next;
        impl_->vertices.resize(next);
        impl_->adjacents.resize(next);
        // Polygon attributes are compacted with the same mask, so attribute rows keep matching the
        // new polygon indices.
        impl_->polygon_attributes.delete_elements(to_delete);
        impl_->incidence.invalidate();
        return old2new;
    }

    template <index_t dimension>
    std::vector<bool> SurfaceMesh<dimension>::isolated_vertices() const
    {
        // Every vertex starts isolated and each corner clears its own; a vertex on several corners
        // is simply cleared again.
        std::vector<bool> isolated(nb_vertices(), true);
        for (const auto vertex : impl_->vertices)
        {
            isolated[vertex] = false;
        }
        return isolated;
    }

    template <index_t dimension>
    void SurfaceMesh<dimension>::rename_vertices(const std::vector<index_t>& old2new)
    {
        // Rewrites each corner through the vertex map; adjacents need no change since polygon
        // indices stay the same.
        for (auto& vertex : impl_->vertices)
        {
            vertex = old2new[vertex];
        }
        impl_->incidence.invalidate();
    }

    // Only 2D and 3D meshes are instantiated.
    template class QUENMAR_MESH_API SurfaceMesh<2>;
    template class QUENMAR_MESH_API SurfaceMesh<3>;
}  // namespace orvel
