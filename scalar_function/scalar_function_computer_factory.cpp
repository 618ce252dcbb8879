/*
 * Creates a scalar-function computer of the given type through the per-dimension registry. If the
 * registry or the computer refuses, the cause is logged and a single generic error is thrown
 * instead.
 */
#include "scalar_function/scalar_function_computer_factory.h"

#include "platform/basic/logger.h"

namespace orvel
{
    template <index_t dimension>
    std::unique_ptr<RegularGridDerivativesMinimization<dimension>>
    create_scalar_function_computer(RegularGridScalarFunctionComputerType type,
                                    const RegularGrid<dimension>& grid,
                                    const DataConstraintManager<dimension>& constraints)
    {
        using ComputerFactory = RegularGridScalarFunctionComputerFactory<dimension>;
        try
        {
            // An unregistered type is thrown inside the try, so it takes the same log-and-replace
            // path as a computer that refuses its grid.
            if (!ComputerFactory::has_creator(type))
            {
                throw QuenmarException{"Unknown scalar function computer type."};
            }
            return ComputerFactory::create(type, grid, constraints);
        }
        catch (const QuenmarException& exception)
        {
            // Only QuenmarException is caught: its message is logged and then replaced, so callers
            // see one message. Any other exception type passes through unchanged.
            Logger::log_error(exception.what());
            throw QuenmarException{"Cannot create Scalar Function computer."};
        }
    }

    // Instantiated for 2 and 3 dimensions, the two dimensions whose registries the library fills.
    template VESSARI_SCALAR_FUNCTION_API
        std::unique_ptr<RegularGridDerivativesMinimization<2>>
        create_scalar_function_computer(RegularGridScalarFunctionComputerType,
                                        const RegularGrid<2>&,
                                        const DataConstraintManager<2>&);
    template VESSARI_SCALAR_FUNCTION_API
        std::unique_ptr<RegularGridDerivativesMinimization<3>>
        create_scalar_function_computer(RegularGridScalarFunctionComputerType,
                                        const RegularGrid<3>&,
                                        const DataConstraintManager<3>&);
}  // namespace orvel
