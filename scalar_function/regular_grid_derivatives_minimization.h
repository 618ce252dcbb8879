#pragma once

#include <absl/strings/string_view.h>

#include "platform/mesh/regular_grid_scalar_function.h"
#include "scalar_function/vessari_scalar_function_export.h"

namespace orvel
{
    /// Interface of every scalar-function computer: fits one value per grid
    /// vertex to the weighted value constraints while keeping the computer's
    /// finite-difference energy small, in the least-squares sense.
    ///
    /// A computer keeps references to the grid and the constraint manager it
    /// was built from; both must outlive it, and the number of constraints
    /// must not change between construction and compute_scalar_function
    /// (values and weights may).
    template <index_t dimension>
    class VESSARI_SCALAR_FUNCTION_API RegularGridDerivativesMinimization
    {
    public:
        virtual ~RegularGridDerivativesMinimization();

        RegularGridDerivativesMinimization(const RegularGridDerivativesMinimization&) =
            delete;
        RegularGridDerivativesMinimization& operator=(
            const RegularGridDerivativesMinimization&) = delete;

        /// Starts the solve from the mean constraint value everywhere, except
        /// at the vertices of each constraint's cell, which take that
        /// constraint's value (later constraints win). Throws QuenmarException,
        /// leaving the starting values as they were, when there is no
        /// constraint or a value is not a finite number (naming the first).
        virtual void use_constraint_value_preconditioning() = 0;

        /// Starts the solve from the grid's existing scalar function `name`.
        /// Throws QuenmarException, leaving the starting values as they were,
        /// when the grid has no such function or one of its values is not a
        /// finite number.
        virtual void use_scalar_function_preconditioning(absl::string_view name) = 0;

        /// Solves and stores the result on the grid as the scalar function
        /// `name` (created, or reset when it exists), which is returned.
        /// Finite values and weights of any size are fitted: the solve scales
        /// by powers of 2 what would leave a double's range. Throws
        /// QuenmarException before solving when a constraint's value or
        /// weight is not a finite number (naming the first such constraint);
        /// before building the system when the memory available
        /// (available_memory_bytes) cannot hold the computation (the message
        /// gives the bytes needed at its peak, as estimated from the system's
        /// size; running out past the estimate gives the same message); and
        /// when the solve fails, "Solving failed: " followed by the reason
        /// (no convergence within the iterations, a quantity no longer
        /// finite, rows too far apart in size, a fit beyond a double).
        /// A failed call changes neither the grid nor the computer's result
        /// so far, so it can be retried once the input is corrected or memory
        /// freed. A constraint outside the grid is ignored with a warning.
        /// May be called again: the system is rebuilt from the current values
        /// and weights and solved starting from the previous result.
        virtual RegularGridScalarFunction<dimension> compute_scalar_function(
            absl::string_view name) = 0;

    protected:
        RegularGridDerivativesMinimization() = default;
    };
}  // namespace orvel
