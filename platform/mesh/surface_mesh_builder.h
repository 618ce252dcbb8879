#pragma once

#include <absl/types/span.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/mesh/surface_mesh.h"
#include "platform/mesh/vertex_set_builder.h"

namespace orvel
{
    /// Edits any SurfaceMesh: vertices (from VertexSetBuilder), polygons and
    /// their adjacencies. Polygon attributes and adjacencies follow every
    /// edit.
    template <index_t dimension>
    class QUENMAR_MESH_API SurfaceMeshBuilder : public VertexSetBuilder<dimension>
    {
    public:
        ~SurfaceMeshBuilder() override;

        /// The builder of the mesh's own kind, owned by the caller.
        static std::unique_ptr<SurfaceMeshBuilder<dimension>> create(
            SurfaceMesh<dimension>& mesh);

        /// Appends a polygon on those vertices, in order; returns its index.
        /// It has no neighbour until linked. Throws QuenmarException, changing
        /// nothing, for fewer than 3 vertices, more than the mesh takes (3 on
        /// a triangulated surface) or a vertex index at or above nb_vertices().
        index_t create_polygon(absl::Span<const index_t> vertices);
        /// Same as create_polygon with three vertices.
        index_t create_triangle(const std::array<index_t, 3>& vertices);
        /// Replaces one vertex of a polygon (same checks on the vertex).
        /// Adjacencies are left as they are.
        void set_polygon_vertex(const PolygonVertex& polygon_vertex, index_t vertex);
        /// Records adjacent as the polygon across that edge (one way only).
        void set_polygon_adjacent(const PolygonEdge& polygon_edge, index_t adjacent);
        void unset_polygon_adjacent(const PolygonEdge& polygon_edge);
        /// Links, both ways, every pair of unlinked polygon edges that join
        /// the same two vertices (by hashing the sorted vertex pair; expected
        /// linear time). An edge shared by more than two polygons is linked
        /// to one of them only.
        void compute_polygon_adjacencies();
        /// Removes the flagged polygons (one flag per polygon) with their
        /// attributes; adjacencies to removed polygons become borders.
        /// Returns for each old polygon its new index or NO_ID.
        std::vector<index_t> delete_polygons(const std::vector<bool>& to_delete);
        /// Removes the vertices that no polygon uses, with their attributes;
        /// returns the vertex old-to-new mapping.
        std::vector<index_t> delete_isolated_vertices();

    protected:
        explicit SurfaceMeshBuilder(SurfaceMesh<dimension>& mesh);

    private:
        SurfaceMesh<dimension>& mesh_;
    };

    using SurfaceMeshBuilder2D = SurfaceMeshBuilder<2>;
    using SurfaceMeshBuilder3D = SurfaceMeshBuilder<3>;
}  // namespace orvel
