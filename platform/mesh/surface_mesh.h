#pragma once

#include <absl/types/optional.h>
#include <absl/types/span.h>

#include <memory>
#include <vector>

#include "platform/geometry/point.h"
#include "platform/mesh/mesh_element.h"
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    template <index_t dimension>
    class SurfaceMeshBuilder;

    /// Polygons on vertices with positions in dimension 2 or 3. Local edge e
    /// of a polygon runs from its local vertex e to local vertex e + 1 (mod
    /// its vertex count). Two polygons are adjacent across an edge when the
    /// builder linked them (compute_polygon_adjacencies links the edges that
    /// two polygons share); an edge without neighbour is on the border.
    /// Polygons are stored in one contiguous array with offsets.
    template <index_t dimension>
    class QUENMAR_MESH_API SurfaceMesh : public VertexSet
    {
        friend class SurfaceMeshBuilder<dimension>;

    public:
        ~SurfaceMesh() override;

        const Point<dimension>& point(index_t vertex) const;

        index_t nb_polygons() const;
        local_index_t nb_polygon_vertices(index_t polygon) const;
        index_t polygon_vertex(const PolygonVertex& polygon_vertex) const;
        PolygonVertices polygon_vertices(index_t polygon) const;
        /// Both ends of a polygon edge, in the polygon's order.
        std::array<index_t, 2> polygon_edge_vertices(
            const PolygonEdge& polygon_edge) const;

        /// The polygon across that edge; empty on the border.
        absl::optional<index_t> polygon_adjacent(const PolygonEdge& polygon_edge) const;
        /// The edge of the adjacent polygon that joins the same two vertices;
        /// empty on the border.
        absl::optional<PolygonEdge> polygon_adjacent_edge(
            const PolygonEdge& polygon_edge) const;
        bool is_edge_on_border(const PolygonEdge& polygon_edge) const;
        /// Whether an edge of a polygon around the vertex, starting or ending
        /// at it, is on the border. False for an isolated vertex.
        bool is_vertex_on_border(index_t vertex) const;
        /// Every polygon corner on the vertex, by increasing polygon and
        /// local vertex. Computed on first use after an edit from a
        /// vertex-to-polygons index.
        PolygonsAroundVertex polygons_around_vertex(index_t vertex) const;
        bool is_vertex_isolated(index_t vertex) const;

        /// 3D only. Unit normal of the polygon by Newell's sum (right-hand
        /// rule over its vertex order); empty for a degenerate polygon.
        absl::optional<Vector<dimension>> polygon_normal(index_t polygon) const;
        /// 3D only. Normalised sum of the area-weighted normals of the
        /// polygons around the vertex (Newell's vectors, whose length is twice
        /// the area). Empty when no polygon is around the vertex or when the
        /// sum has a length not above 1e-30 (e.g. a vertex between two
        /// opposite triangles).
        absl::optional<Vector<dimension>> polygon_vertex_normal(index_t vertex) const;

        /// One element per polygon; writable even on a const mesh.
        AttributeManager& polygon_attribute_manager() const;

    protected:
        /// max_polygon_size: 3 for triangulated surfaces, else the largest
        /// vertex count of a polygon (255).
        explicit SurfaceMesh(local_index_t max_polygon_size);

    private:
        // Edits, reached through SurfaceMeshBuilder.
        index_t add_polygon(absl::Span<const index_t> vertices);
        void set_polygon_vertex(const PolygonVertex& polygon_vertex, index_t vertex);
        void set_polygon_adjacent(const PolygonEdge& polygon_edge, index_t adjacent);
        void compute_polygon_adjacencies();
        std::vector<index_t> remove_polygons(const std::vector<bool>& to_delete);
        std::vector<bool> isolated_vertices() const;
        void rename_vertices(const std::vector<index_t>& old2new);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using SurfaceMesh2D = SurfaceMesh<2>;
    using SurfaceMesh3D = SurfaceMesh<3>;
}  // namespace orvel
