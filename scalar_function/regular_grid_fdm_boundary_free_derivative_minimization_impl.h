#pragma once

#include <vector>

#include "scalar_function/regular_grid_fdm_derivative_minimization_impl.h"

namespace orvel
{
    namespace detail
    {
        /// Base of the energies that take derivatives at interior vertices only
        /// (index 1 .. n_a - 2 on every axis), so that every centred stencil
        /// stays inside the grid. Computation point p is interior_vertex(p).
        template <index_t dimension>
        class RegularGridFDMBoundaryFreeDerivativeMinimizationImpl
            : public RegularGridFDMDerivativeMinimizationImpl<dimension>
        {
        public:
            ~RegularGridFDMBoundaryFreeDerivativeMinimizationImpl() override;

        protected:
            RegularGridFDMBoundaryFreeDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                local_index_t nb_derivatives);

            /// Vertex id of computation point p, interior vertices in increasing id
            /// order.
            index_t interior_vertex(index_t point) const
            {
                return interior_vertices_[point];
            }

        private:
            std::vector<index_t> interior_vertices_;
        };
    }  // namespace detail
}  // namespace orvel
