/*
 * Declares the PolygonalSurface builder, reachable only through create, with 2D and 3D aliases.
 */
#pragma once

#include <memory>

#include "platform/mesh/polygonal_surface.h"
#include "platform/mesh/surface_mesh_builder.h"

namespace orvel
{
    /// Builder of a PolygonalSurface.
    template <index_t dimension>
    class QUENMAR_MESH_API PolygonalSurfaceBuilder : public SurfaceMeshBuilder<dimension>
    {
    public:
        ~PolygonalSurfaceBuilder() override;
        // A builder of that surface, owned by the caller.
        static std::unique_ptr<PolygonalSurfaceBuilder<dimension>> create(
            PolygonalSurface<dimension>& mesh);

    private:
        // Private, so create is the only way to get a builder.
        explicit PolygonalSurfaceBuilder(PolygonalSurface<dimension>& mesh);
    };

    using PolygonalSurfaceBuilder2D = PolygonalSurfaceBuilder<2>;
    using PolygonalSurfaceBuilder3D = PolygonalSurfaceBuilder<3>;
}  // namespace orvel
