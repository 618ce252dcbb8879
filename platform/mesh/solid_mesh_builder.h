#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/vertex_set_builder.h"

namespace orvel
{
    /// Edits any SolidMesh: vertices (from VertexSetBuilder), polyhedra and
    /// their adjacencies. Polyhedron attributes and adjacencies follow every
    /// edit; enabled edges and facets follow as SolidEdges and SolidFacets
    /// describe.
    template <index_t dimension>
    class QUENMAR_MESH_API SolidMeshBuilder : public VertexSetBuilder<dimension>
    {
    public:
        ~SolidMeshBuilder() override;

        /// The builder of the mesh's own kind, owned by the caller.
        static std::unique_ptr<SolidMeshBuilder<dimension>> create(
            SolidMesh<dimension>& mesh);

        /// Appends a tetrahedron on those vertices (local order in
        /// SolidMesh); returns its index. It has no neighbour until linked.
        /// Throws QuenmarException, changing nothing, for a vertex index at
        /// or above nb_vertices().
        index_t create_tetrahedron(const std::array<index_t, 4>& vertices);
        /// Replaces one vertex of a polyhedron (same check); adjacencies are
        /// left as they are.
        void set_polyhedron_vertex(const PolyhedronVertex& polyhedron_vertex,
                                   index_t vertex);
        /// Records adjacent as the polyhedron across that facet (one way
        /// only). Throws QuenmarException for an index out of range.
        void set_polyhedron_adjacent(const PolyhedronFacet& facet, index_t adjacent);
        void unset_polyhedron_adjacent(const PolyhedronFacet& facet);
        /// Links, both ways, every pair of unlinked polyhedron facets that
        /// have the same vertex set (by hashing the sorted vertices; expected
        /// linear time). Facets already linked are left as they are. Throws
        /// QuenmarException naming the polyhedra, with no link set, when two
        /// polyhedra have the same vertices (in any order) or three unlinked
        /// facets have the same vertex set: such a solid is not a volume.
        /// A non-conforming contact (a vertex inside another polyhedron's
        /// facet or edge) is not detected.
        void compute_polyhedron_adjacencies();
        /// Removes the flagged polyhedra (one flag per polyhedron) with their
        /// attributes; adjacencies are renumbered and those to removed
        /// polyhedra become borders; enabled edges and facets follow at once,
        /// attributes included. Returns for each old polyhedron its new
        /// index or NO_ID. Vertices stay (see delete_isolated_vertices).
        std::vector<index_t> delete_polyhedra(const std::vector<bool>& to_delete);
        /// Removes the vertices that no polyhedron uses, with their
        /// attributes; returns the vertex old-to-new mapping.
        std::vector<index_t> delete_isolated_vertices();

    protected:
        explicit SolidMeshBuilder(SolidMesh<dimension>& mesh);

        /// Appends a polyhedron whose vertex count (4 or 8) gives its type.
        index_t create_polyhedron(absl::Span<const index_t> vertices);

    private:
        SolidMesh<dimension>& mesh_;
    };

    using SolidMeshBuilder3D = SolidMeshBuilder<3>;
}  // namespace orvel
