#pragma once

#include <cstdint>

namespace orvel
{
    /// The six finite-difference energies a scalar function can minimise. The
    /// values are the registry keys (and the values Python sees); do not
    /// renumber them.
    enum class RegularGridScalarFunctionComputerType : std::int32_t
    {
        /// Axis second differences at every vertex.
        FDM_laplacian_minimization = 0,
        /// Axis and mixed second differences (full Hessian) at every vertex.
        FDM_hessian_minimization = 1,
        /// Second differences along the axes and all grid diagonals at every vertex.
        FDM_curvature_minimization = 2,
        /// As FDM_laplacian_minimization, at interior vertices only.
        FDM_boundaryfree_laplacian_minimization = 3,
        /// As FDM_hessian_minimization, at interior vertices only.
        FDM_boundaryfree_hessian_minimization = 4,
        /// As FDM_curvature_minimization, at interior vertices only.
        FDM_boundaryfree_curvature_minimization = 5
    };
}  // namespace orvel
