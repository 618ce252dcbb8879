/*
 * Declares the builder of a TriangulatedSurface. It can only be made through create(), and the
 * polygon edits come from SurfaceMeshBuilder.
 */
#pragma once

#include <memory>

#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    /// Builder of a TriangulatedSurface.
    template <index_t dimension>
    class QUENMAR_MESH_API TriangulatedSurfaceBuilder
        : public SurfaceMeshBuilder<dimension>
    {
    public:
        ~TriangulatedSurfaceBuilder() override;
        // The returned builder refers to mesh without owning it, so the caller keeps mesh alive
        // while using it.
        static std::unique_ptr<TriangulatedSurfaceBuilder<dimension>> create(
            TriangulatedSurface<dimension>& mesh);

    private:
        // Private, so that builders are only created through create().
        explicit TriangulatedSurfaceBuilder(TriangulatedSurface<dimension>& mesh);
    };

    using TriangulatedSurfaceBuilder2D = TriangulatedSurfaceBuilder<2>;
    using TriangulatedSurfaceBuilder3D = TriangulatedSurfaceBuilder<3>;
}  // namespace orvel
