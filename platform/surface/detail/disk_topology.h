#pragma once

#include <vector>

#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    namespace detail
    {
        /// The boundary loop of a surface with the topology of a disk, as
        /// vertices in the order of the triangles' boundary edges. Checks,
        /// without using the surface's adjacencies (callers need not have
        /// computed them): at least one triangle; no vertex outside the
        /// triangles; no triangle repeating a vertex; each edge on one or
        /// two triangles, run in opposite directions by two (consistent
        /// orientation); one connected component; one boundary loop without
        /// pinched vertex; Euler characteristic V - E + F = 1. Throws
        /// QuenmarException starting with "[<operation>] " naming the first
        /// check that fails.
        std::vector<index_t> disk_boundary_loop(
            const TriangulatedSurface<3>& surface, const char* operation);
    } // namespace detail
} // namespace orvel
