#pragma once

#include <memory>

#include "platform/basic/factory.h"
#include "platform/mesh/regular_grid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/regular_grid_derivatives_minimization.h"
#include "scalar_function/regular_grid_scalar_function_computer_type.h"

namespace orvel
{
    /// Process-wide registry of the computers of one dimension, filled by
    /// VessariScalarFunction::initialize().
    template <index_t dimension>
    using RegularGridScalarFunctionComputerFactory =
        Factory<RegularGridScalarFunctionComputerType,
                RegularGridDerivativesMinimization<dimension>,
                const RegularGrid<dimension>&, const DataConstraintManager<dimension>&>;

    /// A new computer of the given energy on the grid and constraints, which
    /// it keeps references to (see RegularGridDerivativesMinimization).
    /// Throws QuenmarException "Cannot create Scalar Function computer." when
    /// the type is not registered (initialize() not called, or not one of
    /// the six values) or when the computer refuses the grid or the number
    /// of constraints; the cause is logged at error level.
    template <index_t dimension>
    VESSARI_SCALAR_FUNCTION_API
        std::unique_ptr<RegularGridDerivativesMinimization<dimension>>
        create_scalar_function_computer(
            RegularGridScalarFunctionComputerType type,
            const RegularGrid<dimension>& grid,
            const DataConstraintManager<dimension>& constraints);
}  // namespace orvel
