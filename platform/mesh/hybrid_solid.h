#pragma once

#include <memory>
#include <string>

#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    /// A solid of tetrahedra and hexahedra (local orders in SolidMesh).
    template <index_t dimension>
    class QUENMAR_MESH_API HybridSolid : public SolidMesh<dimension>
    {
    public:
        ~HybridSolid() override;

        /// An empty solid, owned by the caller.
        static std::unique_ptr<HybridSolid<dimension>> create();

        /// "HybridSolid3D".
        std::string type_name() const override;

    private:
        HybridSolid();
    };

    using HybridSolid3D = HybridSolid<3>;
}  // namespace orvel
