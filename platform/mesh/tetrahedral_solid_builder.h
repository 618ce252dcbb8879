/*
 * Declares the builder of a TetrahedralSolid, made only through create() and adding nothing to the
 * SolidMeshBuilder edits.
 */
#pragma once

#include <memory>

#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace orvel
{
    /// Builder of a TetrahedralSolid (create_tetrahedron and the rest come
    /// from SolidMeshBuilder).
    template <index_t dimension>
    class QUENMAR_MESH_API TetrahedralSolidBuilder : public SolidMeshBuilder<dimension>
    {
    public:
        ~TetrahedralSolidBuilder() override;
        // The builder keeps a reference to mesh, so mesh must outlive the returned builder.
        static std::unique_ptr<TetrahedralSolidBuilder<dimension>> create(
            TetrahedralSolid<dimension>& mesh);

    private:
        // Private, so every builder comes from create() as a unique_ptr.
        explicit TetrahedralSolidBuilder(TetrahedralSolid<dimension>& mesh);
    };

    using TetrahedralSolidBuilder3D = TetrahedralSolidBuilder<3>;
}  // namespace orvel
