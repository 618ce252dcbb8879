/*
 * Implements TetrahedralSolidBuilder as a thin layer over SolidMeshBuilder. The constructor hands
 * the mesh reference to the base, and create() wraps a new builder because that constructor is
 * private. Only dimension 3 is instantiated and exported.
 */
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    template <index_t dimension>
    TetrahedralSolidBuilder<dimension>::TetrahedralSolidBuilder(
        TetrahedralSolid<dimension>& mesh)
        : SolidMeshBuilder<dimension>{mesh}
    {
    }

    template <index_t dimension>
    TetrahedralSolidBuilder<dimension>::~TetrahedralSolidBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<TetrahedralSolidBuilder<dimension>>
    TetrahedralSolidBuilder<dimension>::create(TetrahedralSolid<dimension>& mesh)
    {
        return std::unique_ptr<TetrahedralSolidBuilder<dimension>>{
            new TetrahedralSolidBuilder<dimension>{mesh}};
    }

    template class QUENMAR_MESH_API TetrahedralSolidBuilder<3>;
}  // namespace orvel
