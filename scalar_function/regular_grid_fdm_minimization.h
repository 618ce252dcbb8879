#pragma once

#include <memory>

#include "platform/mesh/regular_grid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/regular_grid_derivatives_minimization.h"
#include "scalar_function/regular_grid_scalar_function_computer_type.h"

namespace orvel
{
    /// The finite-difference computer of one energy. The six energies share
    /// everything but their implementation's derivative rows; use the aliases
    /// below. Every derivative row is a finite difference of the vertex values
    /// divided by the squared step length, scaled by sqrt(cell_size()):
    /// - Laplacian: the second difference along each axis; at a border vertex
    ///   the stencil slides inward along that axis only;
    /// - Curvature: second differences along the axes and every grid diagonal
    ///   (4 in 2D, 13 in 3D);
    /// - Hessian: the axis second differences and the mixed differences
    ///   (u(c-dA) + u(c+dA) - u(c-dB) - u(c+dB)) / (4 h_a h_b) of each axis pair;
    /// Curvature and Hessian centre their stencils at the nearest interior
    /// vertex. These all-vertex energies need at least three vertices along
    /// every axis. The BoundaryFree variants write the same rows at interior
    /// vertices only, so they need more constraints on small grids: the
    /// system must have more rows (constraints plus derivative rows) than
    /// grid vertices.
    ///
    /// The constructor throws QuenmarException when the grid or the number of
    /// constraints does not allow a solution, when the system would have more
    /// than 2^31 - 1 rows or entries (Eigen's int indices; the message gives
    /// both counts), and, before it allocates anything, when the memory
    /// available (available_memory_bytes: the system's, ulimit -v and the
    /// control group's limit) cannot hold the computer or a computation (the
    /// message gives the bytes needed). See RegularGridDerivativesMinimization
    /// for the operations.
    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    class VESSARI_SCALAR_FUNCTION_API RegularGridFDMMinimization final
        : public RegularGridDerivativesMinimization<dimension>
    {
    public:
        RegularGridFDMMinimization(const RegularGrid<dimension>& grid,
                                   const DataConstraintManager<dimension>& constraints);
        ~RegularGridFDMMinimization() override;

        void use_constraint_value_preconditioning() override;
        void use_scalar_function_preconditioning(absl::string_view name) override;
        RegularGridScalarFunction<dimension> compute_scalar_function(
            absl::string_view name) override;

        static constexpr RegularGridScalarFunctionComputerType impl_type_static()
        {
            return type;
        }

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    template <index_t dimension>
    using RegularGridFDMLaplacianMinimization = RegularGridFDMMinimization<
        dimension, RegularGridScalarFunctionComputerType::FDM_laplacian_minimization>;
    template <index_t dimension>
    using RegularGridFDMHessianMinimization = RegularGridFDMMinimization<
        dimension, RegularGridScalarFunctionComputerType::FDM_hessian_minimization>;
    template <index_t dimension>
    using RegularGridFDMCurvatureMinimization = RegularGridFDMMinimization<
        dimension, RegularGridScalarFunctionComputerType::FDM_curvature_minimization>;
    template <index_t dimension>
    using RegularGridFDMBoundaryFreeLaplacianMinimization = RegularGridFDMMinimization<
        dimension,
        RegularGridScalarFunctionComputerType::FDM_boundaryfree_laplacian_minimization>;
    template <index_t dimension>
    using RegularGridFDMBoundaryFreeHessianMinimization = RegularGridFDMMinimization<
        dimension,
        RegularGridScalarFunctionComputerType::FDM_boundaryfree_hessian_minimization>;
    template <index_t dimension>
    using RegularGridFDMBoundaryFreeCurvatureMinimization = RegularGridFDMMinimization<
        dimension,
        RegularGridScalarFunctionComputerType::FDM_boundaryfree_curvature_minimization>;
}  // namespace orvel
