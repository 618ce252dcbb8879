/*
 * Defines the interface's virtual destructor out of line and instantiates the class for dimensions
 * 2 and 3.
 */
#include "scalar_function/regular_grid_derivatives_minimization.h"

namespace orvel
{
    template <index_t dimension>
    RegularGridDerivativesMinimization<dimension>::~RegularGridDerivativesMinimization() =
        default;

    template class RegularGridDerivativesMinimization<2>;
    template class RegularGridDerivativesMinimization<3>;
}  // namespace orvel
