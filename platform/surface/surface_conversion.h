#pragma once

#include <memory>

#include <absl/strings/string_view.h>

#include "platform/mesh/triangulated_surface.h"
#include "platform/surface/vessari_surface_export.h"

namespace orvel
{
    /// A new two-dimensional surface with the vertices and triangles of
    /// `surface` (same indices, same vertex order in each triangle, same
    /// adjacencies) whose points are the values of its vertex attribute
    /// `name`, a VariableAttribute<Point<2>> such as the one that
    /// compute_LSCM_parameterization stores. Other attributes are not copied.
    /// The caller owns the result; the input is left as it is.
    ///
    /// Throws QuenmarException when the surface has no vertex attribute of
    /// that name or when its values are not Point<2>.
    VESSARI_SURFACE_API std::unique_ptr<TriangulatedSurface<2>> convert_surface3d_into_2d(
        const TriangulatedSurface<3>& surface, absl::string_view name);
} // namespace orvel
