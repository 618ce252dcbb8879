#pragma once

#include <absl/strings/string_view.h>

#include "platform/mesh/triangulated_surface.h"
#include "platform/surface/vessari_surface_export.h"

namespace orvel
{
    /// Least-squares conformal map of a surface with the topology of a disk
    /// (Levy, Petitjean, Ray, Maillot, "Least Squares Conformal Maps for
    /// Automatic Texture Atlas Generation", SIGGRAPH 2002), stored on the
    /// surface as the vertex attribute `name`: a VariableAttribute<Point<2>>
    /// (default the origin, properties {assignable}), created when missing and
    /// written for every vertex. A second call with the same name overwrites
    /// the values.
    ///
    /// Every triangle keeps its orientation: a triangle counter-clockwise
    /// around its normal (v1 - v0) x (v2 - v0) is counter-clockwise in the
    /// map. Two boundary vertices far apart (the ends of two farthest-point
    /// sweeps along the boundary) are pinned to (0, 0) and the positive x
    /// axis, and the map is then scaled about the origin so that its area
    /// equals the surface's: a planar surface is mapped by a rigid motion, a
    /// developable one isometrically, up to rounding.
    ///
    /// The solve runs on the surface scaled by a power of two to unit size,
    /// exactly: a surface scaled by any factor (1e-100 to 1e100 and beyond)
    /// has the same map, scaled, and by a power of two to the bit.
    ///
    /// Throws QuenmarException, leaving the surface unchanged, when the
    /// surface is empty or not a disk (several components or boundary loops,
    /// no boundary, a handle, an edge on more than two triangles, a vertex on
    /// no triangle, a pinched boundary), when its triangles are not
    /// consistently oriented, when a coordinate is not finite, when a
    /// triangle is degenerate (its height below 1e-12 of the surface's
    /// extent), when an attribute of that name exists with another value
    /// type (e.g. "points"), when the solve fails (thin triangles, as in a
    /// planar strip of aspect 1e-9, can make the problem too ill-conditioned
    /// for a map within 1e-6 of its size), or when the map folds: a triangle
    /// turned over or with no area within rounding, naming the triangle.
    VESSARI_SURFACE_API void compute_LSCM_parameterization(
        const TriangulatedSurface<3>& surface, absl::string_view name);
} // namespace orvel
