/*
 * Builds the map from computation points to interior grid vertices. The base is sized with the
 * interior vertex count as its number of computation points, and `true` tells it to count this
 * list in its memory estimate. Then a single pass over all vertices in id order stores each
 * non-border vertex in the next slot.
 */
#include "scalar_function/regular_grid_fdm_boundary_free_derivative_minimization_impl.h"

namespace orvel
{
    namespace detail
    {
        template <index_t dimension>
        RegularGridFDMBoundaryFreeDerivativeMinimizationImpl<dimension>::
            RegularGridFDMBoundaryFreeDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                local_index_t nb_derivatives, index_t entries_per_point)
            : RegularGridFDMDerivativeMinimizationImpl<dimension>(
                  grid, constraints, nb_interior_vertices(grid), nb_derivatives,
                  entries_per_point, true),
              interior_vertices_(this->nb_computation_points(), NO_ID)
        {
            // Each interior vertex takes the next slot, so on a 4 × 4 2D grid (16 vertices, 12 on
            // the border) the 4 interior vertices fill slots 0 to 3, smallest id first.
            index_t position{0};
            for (index_t vertex = 0; vertex < grid.nb_vertices(); vertex++)
            {
                if (!grid.is_vertex_on_border(vertex))
                {
                    interior_vertices_[position++] = vertex;
                }
            }
        }

        template <index_t dimension>
        RegularGridFDMBoundaryFreeDerivativeMinimizationImpl<
            dimension>::~RegularGridFDMBoundaryFreeDerivativeMinimizationImpl() = default;

        // Only dimensions 2 and 3 have definitions.
        template class RegularGridFDMBoundaryFreeDerivativeMinimizationImpl<2>;
        template class RegularGridFDMBoundaryFreeDerivativeMinimizationImpl<3>;
    }  // namespace detail
}  // namespace orvel
