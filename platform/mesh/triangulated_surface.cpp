/*
 * Implements the TriangulatedSurface members. The surface is a SurfaceMesh built with 3 passed to
 * its base constructor. create() returns an empty surface through new because the constructor is
 * private. type_name() appends the dimension. triangle() turns the three vertices of one polygon
 * into their points. Both the 2D and 3D classes are instantiated and exported.
 */
#include "platform/mesh/triangulated_surface.h"

#include <absl/strings/str_cat.h>

namespace orvel
{
    template <index_t dimension>
    TriangulatedSurface<dimension>::TriangulatedSurface() : SurfaceMesh<dimension>{3}
    {
    }

    template <index_t dimension>
    TriangulatedSurface<dimension>::~TriangulatedSurface() = default;

    template <index_t dimension>
    std::unique_ptr<TriangulatedSurface<dimension>>
    TriangulatedSurface<dimension>::create()
    {
        return std::unique_ptr<TriangulatedSurface<dimension>>{
            new TriangulatedSurface<dimension>};
    }

    template <index_t dimension>
    std::string TriangulatedSurface<dimension>::type_name() const
    {
        return absl::StrCat("TriangulatedSurface", dimension, "D");
    }

    template <index_t dimension>
    Triangle<dimension> TriangulatedSurface<dimension>::triangle(index_t polygon) const
    {
        // Vertices 0, 1 and 2 are taken in the polygon's own order, so the triangle's orientation
        // follows the mesh; polygon must be a valid polygon index.
        return Triangle<dimension>{this->point(this->polygon_vertex({polygon, 0})),
                                   this->point(this->polygon_vertex({polygon, 1})),
                                   this->point(this->polygon_vertex({polygon, 2}))};
    }

    template class QUENMAR_MESH_API TriangulatedSurface<2>;
    template class QUENMAR_MESH_API TriangulatedSurface<3>;
}  // namespace orvel
