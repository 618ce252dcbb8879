/*
 * Gives the PolygonalSurface type its construction and its type name for dimensions 2 and 3; the
 * mesh behaviour comes from the SurfaceMesh base.
 */
#include "platform/mesh/polygonal_surface.h"

#include <absl/strings/str_cat.h>

#include <limits>

namespace orvel
{
    // The base is given the top of the local_index_t range as its only argument.
    template <index_t dimension>
    PolygonalSurface<dimension>::PolygonalSurface()
        : SurfaceMesh<dimension>{std::numeric_limits<local_index_t>::max()}
    {
    }

    template <index_t dimension>
    PolygonalSurface<dimension>::~PolygonalSurface() = default;

    template <index_t dimension>
    std::unique_ptr<PolygonalSurface<dimension>> PolygonalSurface<dimension>::create()
    {
        // Plain new because the constructor is private.
        return std::unique_ptr<PolygonalSurface<dimension>>{
            new PolygonalSurface<dimension>};
    }

    template <index_t dimension>
    std::string PolygonalSurface<dimension>::type_name() const
    {
        return absl::StrCat("PolygonalSurface", dimension, "D");
    }

    template class QUENMAR_MESH_API PolygonalSurface<2>;
    template class QUENMAR_MESH_API PolygonalSurface<3>;
}  // namespace orvel
