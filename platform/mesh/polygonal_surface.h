#pragma once

#include <memory>
#include <string>

#include "platform/mesh/surface_mesh.h"

namespace orvel
{
    /// A surface of polygons of any vertex count from 3 to 255.
    template <index_t dimension>
    class QUENMAR_MESH_API PolygonalSurface : public SurfaceMesh<dimension>
    {
    public:
        ~PolygonalSurface() override;

        /// An empty surface, owned by the caller.
        static std::unique_ptr<PolygonalSurface<dimension>> create();

        /// "PolygonalSurface2D" or "PolygonalSurface3D".
        std::string type_name() const override;

    private:
        PolygonalSurface();
    };

    using PolygonalSurface2D = PolygonalSurface<2>;
    using PolygonalSurface3D = PolygonalSurface<3>;
}  // namespace orvel
