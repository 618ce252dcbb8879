#pragma once

#include "platform/mesh/surface_mesh.h"
#include "platform/model/component.h"

namespace orvel
{
    /// A surface of the model, meshed by triangles.
    template <index_t dimension>
    class Surface : public detail::MeshComponent<Surface<dimension>, SurfaceMesh<dimension>>
    {
    public:
        using detail::MeshComponent<Surface<dimension>, SurfaceMesh<dimension>>::MeshComponent;

        /// "Surface".
        static ComponentType component_type_static()
        {
            return "Surface";
        }
    };

    using Surface3D = Surface<3>;
} // namespace orvel
