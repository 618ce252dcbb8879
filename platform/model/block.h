#pragma once

#include "platform/mesh/solid_mesh.h"
#include "platform/model/component.h"

namespace orvel
{
    /// A volume of the model, meshed by a solid (tetrahedral or not).
    template <index_t dimension>
    class Block : public detail::MeshComponent<Block<dimension>, SolidMesh<dimension>>
    {
    public:
        using detail::MeshComponent<Block<dimension>, SolidMesh<dimension>>::MeshComponent;

        /// "Block".
        static ComponentType component_type_static()
        {
            return "Block";
        }
    };

    using Block3D = Block<3>;
} // namespace orvel
