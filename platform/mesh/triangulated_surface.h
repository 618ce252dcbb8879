#pragma once

#include <memory>
#include <string>

#include "platform/geometry/triangle.h"
#include "platform/mesh/surface_mesh.h"

namespace orvel
{
    /// A surface of triangles only.
    template <index_t dimension>
    class QUENMAR_MESH_API TriangulatedSurface : public SurfaceMesh<dimension>
    {
    public:
        ~TriangulatedSurface() override;

        /// An empty surface, owned by the caller.
        static std::unique_ptr<TriangulatedSurface<dimension>> create();

        /// "TriangulatedSurface2D" or "TriangulatedSurface3D".
        std::string type_name() const override;

        /// The points of the triangle's vertices 0, 1, 2.
        Triangle<dimension> triangle(index_t polygon) const;

    private:
        TriangulatedSurface();
    };

    using TriangulatedSurface2D = TriangulatedSurface<2>;
    using TriangulatedSurface3D = TriangulatedSurface<3>;
}  // namespace orvel
