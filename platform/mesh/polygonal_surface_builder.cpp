/*
 * Builds the PolygonalSurface builder for dimensions 2 and 3; it adds nothing to
 * SurfaceMeshBuilder beyond its private construction from the surface it edits.
 */
#include "platform/mesh/polygonal_surface_builder.h"

namespace orvel
{
    template <index_t dimension>
    PolygonalSurfaceBuilder<dimension>::PolygonalSurfaceBuilder(
        PolygonalSurface<dimension>& mesh)
        : SurfaceMeshBuilder<dimension>{mesh}
    {
    }

    template <index_t dimension>
    PolygonalSurfaceBuilder<dimension>::~PolygonalSurfaceBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<PolygonalSurfaceBuilder<dimension>>
    PolygonalSurfaceBuilder<dimension>::create(PolygonalSurface<dimension>& mesh)
    {
        // Plain new because the constructor is private and std::make_unique could not call it.
        return std::unique_ptr<PolygonalSurfaceBuilder<dimension>>{
            new PolygonalSurfaceBuilder<dimension>{mesh}};
    }

    template class QUENMAR_MESH_API PolygonalSurfaceBuilder<2>;
    template class QUENMAR_MESH_API PolygonalSurfaceBuilder<3>;
}  // namespace orvel
