/*
 * Implements TriangulatedSurfaceBuilder over SurfaceMeshBuilder. The constructor only forwards the
 * mesh reference. create() wraps a new builder because the constructor is private. Builders for 2D
 * and 3D surfaces are instantiated and exported.
 */
#include "platform/mesh/triangulated_surface_builder.h"

namespace orvel
{
    template <index_t dimension>
    TriangulatedSurfaceBuilder<dimension>::TriangulatedSurfaceBuilder(
        TriangulatedSurface<dimension>& mesh)
        : SurfaceMeshBuilder<dimension>{mesh}
    {
    }

    template <index_t dimension>
    TriangulatedSurfaceBuilder<dimension>::~TriangulatedSurfaceBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<TriangulatedSurfaceBuilder<dimension>>
    TriangulatedSurfaceBuilder<dimension>::create(TriangulatedSurface<dimension>& mesh)
    {
        // std::make_unique cannot reach the private constructor, hence the explicit new.
        return std::unique_ptr<TriangulatedSurfaceBuilder<dimension>>{
            new TriangulatedSurfaceBuilder<dimension>{mesh}};
    }

    template class QUENMAR_MESH_API TriangulatedSurfaceBuilder<2>;
    template class QUENMAR_MESH_API TriangulatedSurfaceBuilder<3>;
}  // namespace orvel
