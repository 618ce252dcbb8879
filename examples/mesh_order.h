#pragma once

#include <memory>

#include "platform/mesh/tetrahedral_solid.h"

namespace orvel
{
    /// A copy of the solid with its vertices renumbered along a Morton curve of
    /// their positions and its tetrahedra by their lowest new vertex (local
    /// vertex order kept), adjacencies computed. Mesh generators number in
    /// insertion order, which scatters neighbours across memory: every stage
    /// that walks edges or tetrahedra then waits on cache misses. The order
    /// depends only on the positions, not on the input numbering.
    std::unique_ptr<TetrahedralSolid<3>> spatially_ordered(const TetrahedralSolid<3>& solid);
} // namespace orvel
