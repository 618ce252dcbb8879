#pragma once

#include <vector>

#include "scalar_function/regular_grid_fdm_derivative_minimization_impl.h"

namespace orvel
{
    namespace detail
    {
        /// Vertices with index 1 .. n_a - 2 on every axis.
        template <index_t dimension>
        index_t nb_interior_vertices(const RegularGrid<dimension>& grid)
        {
            return grid.nb_vertices() - grid.nb_vertices_on_borders();
        }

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
            /// `entries_per_point`: the triplets of the nd rows of one interior
            /// vertex (see the base).
            RegularGridFDMBoundaryFreeDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                local_index_t nb_derivatives, index_t entries_per_point);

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
