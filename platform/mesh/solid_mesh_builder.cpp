/*
 * Validates indices and forwards each edit to the private edit methods of SolidMesh, which this
 * builder can reach as a friend. create() picks the concrete builder by the mesh's dynamic type.
 * Vertex removal runs in two steps: remove the vertices from the vertex set, then renumber
 * polyhedron corners with the returned mapping.
 */
#include "platform/mesh/solid_mesh_builder.h"

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/detail/mesh_edits.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    template <index_t dimension>
    SolidMeshBuilder<dimension>::SolidMeshBuilder(SolidMesh<dimension>& mesh)
        : VertexSetBuilder<dimension>{mesh}, mesh_(mesh)
    {
    }

    template <index_t dimension>
    SolidMeshBuilder<dimension>::~SolidMeshBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<SolidMeshBuilder<dimension>> SolidMeshBuilder<dimension>::create(
        SolidMesh<dimension>& mesh)
    {
        // TetrahedralSolid is tried first, then HybridSolid; any other solid type throws.
        if (auto* tetrahedral = dynamic_cast<TetrahedralSolid<dimension>*>(&mesh))
        {
            return TetrahedralSolidBuilder<dimension>::create(*tetrahedral);
        }
        if (auto* hybrid = dynamic_cast<HybridSolid<dimension>*>(&mesh))
        {
            return HybridSolidBuilder<dimension>::create(*hybrid);
        }
        throw QuenmarException{"[SolidMeshBuilder::create] No builder for a ",
                               mesh.type_name()};
    }

    template <index_t dimension>
    index_t SolidMeshBuilder<dimension>::create_tetrahedron(
        const std::array<index_t, 4>& vertices)
    {
        return create_polyhedron(vertices);
    }

    template <index_t dimension>
    index_t SolidMeshBuilder<dimension>::create_polyhedron(
        absl::Span<const index_t> vertices)
    {
        return mesh_.add_polyhedron(vertices);
    }

    template <index_t dimension>
    void SolidMeshBuilder<dimension>::set_polyhedron_vertex(
        const PolyhedronVertex& polyhedron_vertex, index_t vertex)
    {
        // The new vertex must already exist, since it is checked against the current vertex count.
        detail::check_vertex(vertex, mesh_.nb_vertices(),
                             "[SolidMeshBuilder::set_polyhedron_vertex]");
        // vertex_id is checked against that polyhedron's own vertex count, so local vertex 5 is
        // accepted for a hexahedron (8 vertices) but throws for a tetrahedron (4).
        if (polyhedron_vertex.polyhedron_id >= mesh_.nb_polyhedra() ||
            polyhedron_vertex.vertex_id >=
                mesh_.nb_polyhedron_vertices(polyhedron_vertex.polyhedron_id))
        {
            throw QuenmarException{"[SolidMeshBuilder::set_polyhedron_vertex] No vertex ",
                                   polyhedron_vertex.vertex_id, " in polyhedron ",
                                   polyhedron_vertex.polyhedron_id};
        }
        mesh_.set_polyhedron_vertex(polyhedron_vertex, vertex);
    }

    template <index_t dimension>
    void SolidMeshBuilder<dimension>::set_polyhedron_adjacent(
        const PolyhedronFacet& facet, index_t adjacent)
    {
        // NO_ID is accepted as adjacent and marks the facet as border; any other value must be an
        // existing polyhedron. Only this facet is written; the neighbour's facet is not touched.
        if (facet.polyhedron_id >= mesh_.nb_polyhedra() ||
            facet.facet_id >= mesh_.nb_polyhedron_facets(facet.polyhedron_id) ||
            (adjacent != NO_ID && adjacent >= mesh_.nb_polyhedra()))
        {
            throw QuenmarException{"[SolidMeshBuilder::set_polyhedron_adjacent] Facet ",
                                   facet.facet_id,
                                   " of polyhedron ",
                                   facet.polyhedron_id,
                                   " or polyhedron ",
                                   adjacent,
                                   " is out of range"};
        }
        mesh_.set_polyhedron_adjacent(facet, adjacent);
    }

    template <index_t dimension>
    void SolidMeshBuilder<dimension>::unset_polyhedron_adjacent(
        const PolyhedronFacet& facet)
    {
        // Goes through the same range checks, so an out-of-range facet still throws.
        set_polyhedron_adjacent(facet, NO_ID);
    }

    template <index_t dimension>
    void SolidMeshBuilder<dimension>::compute_polyhedron_adjacencies()
    {
        mesh_.compute_polyhedron_adjacencies();
    }

    template <index_t dimension>
    std::vector<index_t> SolidMeshBuilder<dimension>::delete_polyhedra(
        const std::vector<bool>& to_delete)
    {
        return mesh_.remove_polyhedra(to_delete);
    }

    template <index_t dimension>
    std::vector<index_t> SolidMeshBuilder<dimension>::delete_isolated_vertices()
    {
        // The isolated-vertex flags are computed before removal, while they still match the old
        // numbering; the returned old-to-new map is then used to rewrite polyhedron corners.
        auto old2new = this->remove_vertices(mesh_.isolated_vertices());
        mesh_.rename_vertices(old2new);
        return old2new;
    }

    // Only dimension 3 is instantiated here.
    template class QUENMAR_MESH_API SolidMeshBuilder<3>;
}  // namespace orvel
