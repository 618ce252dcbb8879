#pragma once

#include <absl/types/optional.h>
#include <absl/types/span.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/geometry/point.h"
#include "platform/mesh/mesh_element.h"
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    template <index_t dimension>
    class SolidMeshBuilder;
    template <index_t dimension>
    class SolidEdges;
    template <index_t dimension>
    class SolidFacets;

    /// Polyhedra on vertices with positions in 3D: tetrahedra, and also
    /// hexahedra in a HybridSolid.
    ///
    /// Local numbering, for a positively oriented polyhedron (for a
    /// tetrahedron: (v1 - v0) . ((v2 - v0) x (v3 - v0)) > 0):
    /// - Tetrahedron: facet f is the triangle opposite local vertex f,
    ///     facet 0 = (1, 2, 3), facet 1 = (0, 3, 2), facet 2 = (0, 1, 3),
    ///     facet 3 = (0, 2, 1),
    ///   so that each facet's normal by the right-hand rule points outward.
    ///   Edges: (0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3).
    /// - Hexahedron (VTK order): vertices 0, 1, 2, 3 turn counter-clockwise
    ///   around the bottom face seen from above and 4, 5, 6, 7 lie above them
    ///   (the unit cube: 0 = (0,0,0), 1 = (1,0,0), 2 = (1,1,0), 3 = (0,1,0),
    ///   4 = (0,0,1), 5 = (1,0,1), 6 = (1,1,1), 7 = (0,1,1)). Facets, outward
    ///   by the right-hand rule: 0 = (0, 3, 2, 1) bottom, 1 = (4, 5, 6, 7) top,
    ///   2 = (0, 1, 5, 4) front, 3 = (1, 2, 6, 5) right, 4 = (2, 3, 7, 6)
    ///   back, 5 = (3, 0, 4, 7) left. Edges: (0, 1), (1, 2), (2, 3), (3, 0),
    ///   (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7).
    /// Edge k of a polyhedron facet runs from facet vertex k to facet vertex
    /// k + 1 (mod the facet's vertex count).
    ///
    /// Adjacency: a polyhedron facet records the polyhedron across it, as the
    /// builder set or computed it; a facet without neighbour is on the
    /// border.
    ///
    /// Edges and facets as elements of their own (with attributes) exist
    /// once enable_edges() / enable_facets() has been called; see SolidEdges
    /// and SolidFacets for their numbering and how they follow edits.
    ///
    /// Queries that build an index on first use after an edit
    /// (polyhedra_around_vertex, edges(), facets()) may be called from
    /// several threads at once; edits may not run concurrently with queries.
    template <index_t dimension>
    class QUENMAR_MESH_API SolidMesh : public VertexSet
    {
        friend class SolidMeshBuilder<dimension>;
        friend class SolidFacets<dimension>;

    public:
        ~SolidMesh() override;

        const Point<dimension>& point(index_t vertex) const;

        index_t nb_polyhedra() const;
        local_index_t nb_polyhedron_vertices(index_t polyhedron) const;
        local_index_t nb_polyhedron_facets(index_t polyhedron) const;
        local_index_t nb_polyhedron_facet_vertices(const PolyhedronFacet& facet) const;

        index_t polyhedron_vertex(const PolyhedronVertex& polyhedron_vertex) const;
        PolyhedronVertices polyhedron_vertices(index_t polyhedron) const;
        /// Local vertex (in the polyhedron) of a facet vertex.
        local_index_t polyhedron_facet_vertex_id(
            const PolyhedronFacetVertex& facet_vertex) const;
        /// Mesh vertex of a facet vertex.
        index_t polyhedron_facet_vertex(const PolyhedronFacetVertex& facet_vertex) const;
        /// Mesh vertices of a polyhedron facet, in the facet's order.
        PolyhedronFacetVertices polyhedron_facet_vertices(
            const PolyhedronFacet& facet) const;
        /// One vertex list per local facet, in local facet order.
        PolyhedronFacetsVertices polyhedron_facets_vertices(index_t polyhedron) const;
        /// The mesh vertices of each local edge, in local edge order (6 for a
        /// tetrahedron, 12 for a hexahedron).
        PolyhedronEdgesVertices polyhedron_edges_vertices(index_t polyhedron) const;

        /// The polyhedron across that facet; empty on the border.
        absl::optional<index_t> polyhedron_adjacent(const PolyhedronFacet& facet) const;
        /// The facet of the adjacent polyhedron that has the same vertices;
        /// empty on the border or when the neighbour has no such facet.
        absl::optional<PolyhedronFacet> polyhedron_adjacent_facet(
            const PolyhedronFacet& facet) const;
        bool is_polyhedron_facet_on_border(const PolyhedronFacet& facet) const;

        /// Every polyhedron that has the vertex, once each, by increasing
        /// index; empty for an isolated vertex. Computed from a
        /// vertex-to-polyhedra index built on first use after an edit, so it
        /// holds for non-manifold meshes and needs no adjacency.
        PolyhedraAroundVertex polyhedra_around_vertex(index_t vertex) const;
        bool is_vertex_isolated(index_t vertex) const;
        /// Local index of the vertex in the polyhedron (the first one if it
        /// appears twice); empty when the polyhedron does not have it.
        absl::optional<local_index_t> vertex_in_polyhedron(index_t polyhedron,
                                                           index_t vertex) const;
        /// The first facet edge of the polyhedron, in local facet then facet
        /// edge order, that joins the two vertices (either way round); empty
        /// when none does.
        absl::optional<PolyhedronFacetEdge> polyhedron_facet_edge_from_vertices(
            const std::array<index_t, 2>& edge_vertices, index_t polyhedron) const;

        /// Distance between the points of two vertices.
        double edge_length(const std::array<index_t, 2>& edge_vertices) const;
        /// Midpoint of the points of two vertices.
        Point<dimension> edge_barycenter(
            const std::array<index_t, 2>& edge_vertices) const;

        /// One element per polyhedron; writable even on a const mesh.
        AttributeManager& polyhedron_attribute_manager() const;

        /// Makes edges() available; idempotent.
        void enable_edges() const;
        bool are_edges_enabled() const;
        /// Throws QuenmarException unless enable_edges() was called.
        const SolidEdges<dimension>& edges() const;
        /// Makes facets() available; idempotent.
        void enable_facets() const;
        bool are_facets_enabled() const;
        /// Throws QuenmarException unless enable_facets() was called.
        const SolidFacets<dimension>& facets() const;

    protected:
        /// uniform_tetrahedra: storage for tetrahedra only (fixed stride);
        /// otherwise any mix of tetrahedra and hexahedra.
        explicit SolidMesh(bool uniform_tetrahedra);

    private:
        // Edits, reached through SolidMeshBuilder.
        index_t add_polyhedron(absl::Span<const index_t> vertices);
        void set_polyhedron_vertex(const PolyhedronVertex& polyhedron_vertex,
                                   index_t vertex);
        void set_polyhedron_adjacent(const PolyhedronFacet& facet, index_t adjacent);
        void compute_polyhedron_adjacencies();
        std::vector<index_t> remove_polyhedra(const std::vector<bool>& to_delete);
        std::vector<bool> isolated_vertices() const;
        void rename_vertices(const std::vector<index_t>& old2new);

        /// Raw storage of a solid made of tetrahedra only (see the
        /// constructor), for SolidFacets: 4 corners and 4 facet adjacents
        /// (NO_ID on the border) per polyhedron, in local order. Both empty
        /// for the mixed storage.
        struct TetrahedraStorage
        {
            absl::Span<const index_t> corners;
            absl::Span<const index_t> adjacents;
        };
        TetrahedraStorage tetrahedra_storage() const;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using SolidMesh3D = SolidMesh<3>;
}  // namespace orvel
