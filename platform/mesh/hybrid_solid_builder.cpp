/*
 * Builds hybrid solids by reusing SolidMeshBuilder for everything. Hexahedra are added through the
 * base's generic polyhedron creation, and only the 3D builder is instantiated.
 */
#include "platform/mesh/hybrid_solid_builder.h"

namespace orvel
{
    template <index_t dimension>
    HybridSolidBuilder<dimension>::HybridSolidBuilder(HybridSolid<dimension>& mesh)
        : SolidMeshBuilder<dimension>{mesh}
    {
    }

    template <index_t dimension>
    HybridSolidBuilder<dimension>::~HybridSolidBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<HybridSolidBuilder<dimension>> HybridSolidBuilder<dimension>::create(
        HybridSolid<dimension>& mesh)
    {
        // Uses new rather than std::make_unique because the constructor is private.
        return std::unique_ptr<HybridSolidBuilder<dimension>>{
            new HybridSolidBuilder<dimension>{mesh}};
    }

    template <index_t dimension>
    index_t HybridSolidBuilder<dimension>::create_hexahedron(
        const std::array<index_t, 8>& vertices)
    {
        // The hexahedron is handed to the base as a generic polyhedron of eight vertices, so any
        // checks and all storage happen in create_polyhedron.
        return this->create_polyhedron(vertices);
    }

    template class QUENMAR_MESH_API HybridSolidBuilder<3>;
}  // namespace orvel
