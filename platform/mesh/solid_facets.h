#pragma once

#include <absl/types/optional.h>
#include <absl/types/span.h>

#include <memory>
#include <vector>

#include "platform/basic/attribute_manager.h"
#include "platform/mesh/mesh_element.h"
#include "platform/mesh/quenmar_mesh_export.h"

namespace orvel
{
    template <index_t dimension>
    class SolidMesh;

    /// The distinct facets of a SolidMesh (after SolidMesh::enable_facets),
    /// each a set of 3 or 4 vertices, with their own attributes.
    ///
    /// Numbering: facets are numbered in order of first appearance over the
    /// polyhedra, by increasing polyhedron then local facet; a facet keeps the
    /// vertex order of that first appearance. Facets shared by two polyhedra
    /// appear once.
    ///
    /// After edits of the solid, the list is rebuilt with the same rule, by
    /// the deletion itself for deleted polyhedra (so that an attribute held
    /// across it has one value per remaining facet) and on the next access
    /// to SolidMesh::facets() for other edits: a facet whose vertex set still
    /// bounds a polyhedron keeps its attribute values (under its possibly new
    /// index), new facets take the attributes' default values, and facets
    /// that no polyhedron has any more are dropped with their values.
    /// Appending polyhedra therefore keeps every existing facet index.
    template <index_t dimension>
    class QUENMAR_MESH_API SolidFacets
    {
        friend class SolidMesh<dimension>;

    public:
        SolidFacets(const SolidFacets&) = delete;
        SolidFacets& operator=(const SolidFacets&) = delete;
        ~SolidFacets();

        index_t nb_facets() const;
        /// Mesh vertices of a facet (index below nb_facets(), not checked).
        PolyhedronFacetVertices facet_vertices(index_t facet) const;
        /// The facet with exactly those vertices, given in any order; empty
        /// when no facet has them. Its lookup table is built on the first
        /// call after the list changed (calls may come from several threads
        /// at once), so listing the facets does not pay for it.
        absl::optional<index_t> facet_from_vertices(
            absl::Span<const index_t> vertices) const;
        /// One element per facet; writable even on a const mesh.
        AttributeManager& facet_attribute_manager() const;

    private:
        SolidFacets();
        /// Renumbers from the solid's polyhedra, attributes following.
        void update(const SolidMesh<dimension>& mesh);
        /// Renames the facet vertices after a vertex deletion; every facet
        /// vertex must be kept.
        void rename_vertices(const std::vector<index_t>& old2new);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using SolidFacets3D = SolidFacets<3>;
}  // namespace orvel
