#pragma once

#include <array>
#include <memory>

#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/solid_mesh_builder.h"

namespace orvel
{
    /// Builder of a HybridSolid: tetrahedra (from SolidMeshBuilder) and
    /// hexahedra.
    template <index_t dimension>
    class QUENMAR_MESH_API HybridSolidBuilder : public SolidMeshBuilder<dimension>
    {
    public:
        ~HybridSolidBuilder() override;
        static std::unique_ptr<HybridSolidBuilder<dimension>> create(
            HybridSolid<dimension>& mesh);

        /// Appends a hexahedron on those vertices (VTK order, see SolidMesh);
        /// returns its index. Throws QuenmarException, changing nothing, for
        /// a vertex index at or above nb_vertices().
        index_t create_hexahedron(const std::array<index_t, 8>& vertices);

    private:
        explicit HybridSolidBuilder(HybridSolid<dimension>& mesh);
    };

    using HybridSolidBuilder3D = HybridSolidBuilder<3>;
}  // namespace orvel
