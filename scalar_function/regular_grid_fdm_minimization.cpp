/*
 * Builds, for each of six energies, a finite-difference least-squares computer on a regular grid.
 * The Energy traits map a computer type to a stencil kind and to whether only interior vertices
 * carry derivative rows, and ImplBase picks the shared implementation base that matches. Impl
 * computes one coefficient per derivative from the cell lengths. Its add_derivative_row override
 * writes one row's triplets at a stencil centre through the base's add_second_difference or
 * add_entry. The public class owns Impl through a pointer and forwards every operation to it.
 * Construction turns an allocation failure into a not-enough-memory error, sized by
 * Impl::system_size.
 */
#include "scalar_function/regular_grid_fdm_minimization.h"

#include <array>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/basic/quenmar_exception.h"
#include "scalar_function/derivative_directions.h"
#include "scalar_function/regular_grid_fdm_boundary_free_derivative_minimization_impl.h"
#include "scalar_function/regular_grid_fdm_derivative_minimization_impl.h"

namespace orvel
{
    namespace
    {
        using Type = RegularGridScalarFunctionComputerType;

        /// The derivative rows an energy writes at each computation point.
        enum class Stencil
        {
            /// Second difference along each axis.
            laplacian,
            /// Second difference along each derivative direction.
            curvature,
            /// Axis second differences, then mixed differences of axis pairs.
            hessian
        };

        // Traits that pair a stencil kind with the interior-only flag; each of the six Energy
        // specialisations inherits its pair from here.
        template <Stencil energy_stencil, bool energy_boundary_free>
        struct EnergyOf
        {
            // The stencil kind, read at compile time by Impl to pick the row formula.
            static constexpr Stencil stencil = energy_stencil;
            // The interior-only flag, read at compile time by Impl to pick its base and its
            // constructor.
            static constexpr bool boundary_free = energy_boundary_free;
        };

        // Declared but never defined, so a computer type without one of the six specialisations
        // below fails to compile instead of getting default traits.
        template <Type type>
        struct Energy;
        template <>
        struct Energy<Type::FDM_laplacian_minimization> : EnergyOf<Stencil::laplacian, false>
        {
        };
        template <>
        struct Energy<Type::FDM_hessian_minimization> : EnergyOf<Stencil::hessian, false>
        {
        };
        template <>
        struct Energy<Type::FDM_curvature_minimization> : EnergyOf<Stencil::curvature, false>
        {
        };
        template <>
        struct Energy<Type::FDM_boundaryfree_laplacian_minimization>
            : EnergyOf<Stencil::laplacian, true>
        {
        };
        template <>
        struct Energy<Type::FDM_boundaryfree_hessian_minimization>
            : EnergyOf<Stencil::hessian, true>
        {
        };
        template <>
        struct Energy<Type::FDM_boundaryfree_curvature_minimization>
            : EnergyOf<Stencil::curvature, true>
        {
        };

        /// Derivative rows per computation point: d axes (Laplacian), every
        /// grid direction (curvature), d axes plus d(d-1)/2 pairs (Hessian).
        template <index_t dimension>
        constexpr local_index_t nb_derivatives(Stencil stencil)
        {
            // Hessian counts d axes plus d(d-1)/2 axis pairs, which gives d(d+1)/2 rows: 3 in 2D
            // and 6 in 3D.
            switch (stencil)
            {
                case Stencil::laplacian:
                    return dimension;
                case Stencil::curvature:
                    return detail::nb_derivative_directions<dimension>();
                case Stencil::hessian:
                    return dimension * (dimension + 1) / 2;
            }
            // Reached only by a value outside the three enumerators.
            return 0;
        }

        /// Triplets per computation point: 3 per second difference, 4 per
        /// mixed difference.
        template <index_t dimension>
        constexpr index_t entries_per_point(Stencil stencil)
        {
            // Worked example: a 3D Hessian has 6 derivatives, 3 of them mixed, so 3 * 3 + 4 * 3 =
            // 21 triplets per point; a 2D Laplacian has 2 * 3 = 6.
            const index_t nb_mixed = stencil == Stencil::hessian
                                         ? nb_derivatives<dimension>(stencil) - dimension
                                         : 0;
            return 3 * (nb_derivatives<dimension>(stencil) - nb_mixed) + 4 * nb_mixed;
        }

        /// All-vertex energies centre their stencils one vertex inside the
        /// border, which takes three vertices along every axis.
        template <index_t dimension>
        index_t checked_nb_vertices(const RegularGrid<dimension>& grid)
        {
            // With only 2 vertices on an axis, a centre moved to index 1 would need index 2, which
            // is outside the grid; so every axis must pass.
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                if (grid.nb_vertices_in_direction(axis) < 3)
                {
                    throw QuenmarException{
                        "[RegularGridFDMLaplacianMinimization::Initialization] The grid "
                        "has ",
                        grid.nb_vertices_in_direction(axis), " vertices along axis ",
                        index_t{axis},
                        ", derivatives at every vertex need at least 3 along every "
                        "axis."};
                }
            }
            // Called from Impl's member-initialiser list, so this check runs and can throw before
            // the base is constructed.
            return grid.nb_vertices();
        }

        // Interior-only energies derive from the boundary-free base and the others from the
        // all-vertex base; the two bases take different constructor arguments, which is why Impl
        // has two constructors.
        template <index_t dimension, bool boundary_free>
        using ImplBase = std::conditional_t<
            boundary_free,
            detail::RegularGridFDMBoundaryFreeDerivativeMinimizationImpl<dimension>,
            detail::RegularGridFDMDerivativeMinimizationImpl<dimension>>;
    }  // namespace

    // The per-energy part of the computer: stencil centres, coefficients and derivative rows. The
    // grid, the point numbering and the triplet helpers come from Base.
    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    class RegularGridFDMMinimization<dimension, type>::Impl final
        : public ImplBase<dimension, Energy<type>::boundary_free>
    {
        using Base = ImplBase<dimension, Energy<type>::boundary_free>;
        using VertexIndices = typename Grid<dimension>::VertexIndices;
        static constexpr Stencil stencil = Energy<type>::stencil;
        static constexpr bool boundary_free = Energy<type>::boundary_free;
        // A compile-time constant, so that coefficients_ can be a std::array of exactly this size.
        static constexpr local_index_t nb_derivatives =
            orvel::nb_derivatives<dimension>(stencil);
        static constexpr index_t nb_entries_per_point =
            entries_per_point<dimension>(stencil);

    public:
        /// Boundary-free: the base lists the interior vertices.
        template <bool interior_only = boundary_free,
                  std::enable_if_t<interior_only, int> = 0>
        Impl(const RegularGrid<dimension>& grid,
             const DataConstraintManager<dimension>& constraints)
            : Base(grid, constraints, nb_derivatives, nb_entries_per_point)
        {
            // The defaulted bool parameter leaves exactly one of the two constructors viable for a
            // given energy, so each one calls only its own base's signature.
            initialize_coefficients();
        }

        /// All-vertex: every vertex is a computation point.
        template <bool interior_only = boundary_free,
                  std::enable_if_t<!interior_only, int> = 0>
        Impl(const RegularGrid<dimension>& grid,
             const DataConstraintManager<dimension>& constraints)
            : Base(grid, constraints, checked_nb_vertices(grid), nb_derivatives,
                   nb_entries_per_point, false)
        {
            // Runs in the body rather than the initialiser list, because it reads the cell lengths
            // through this->grid(), which exists only once Base is built.
            initialize_coefficients();
        }

        /// What building this energy's system on the grid asks for.
        static detail::SystemSize system_size(
            const RegularGrid<dimension>& grid,
            const DataConstraintManager<dimension>& constraints)
        {
            // Only the point count differs between the two kinds. The other arguments are the ones
            // the constructors pass to Base, so the estimate describes the same system.
            const index_t nb_points =
                boundary_free ? detail::nb_interior_vertices(grid) : grid.nb_vertices();
            return detail::system_size(grid, constraints, nb_points, nb_derivatives,
                                       nb_entries_per_point, boundary_free);
        }

    private:
        void initialize_coefficients()
        {
            std::array<double, dimension> lengths;
            // Cell lengths are read once per axis here and reused for every derivative below.
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                lengths[axis] = this->grid().cell_length_in_direction(axis);
            }
            for (local_index_t derivative = 0; derivative < nb_derivatives; derivative++)
            {
                coefficients_[derivative] = coefficient(lengths, derivative);
            }
        }

        /// Laplacian: h_k², which the rows divide by. Otherwise the multiplier:
        /// one over the squared step length for a second difference, and
        /// 0.25 / (h_a h_b) for the mixed difference of axes a and b (its two
        /// diagonals span 2 cells along each axis).
        static double coefficient(const std::array<double, dimension>& lengths,
                                  local_index_t derivative)
        {
            // Laplacian example: h = 0.5 stores 0.25, and add_derivative_row later uses weight /
            // 0.25, which is 4 times the weight.
            if (stencil == Stencil::laplacian)
            {
                return lengths[derivative] * lengths[derivative];
            }
            // For a mixed derivative, index 2 * derivative - dimension selects the first diagonal
            // of its pair, and the next direction is the second: derivative 2 maps to direction 2
            // in 2D, and derivatives 3, 4 and 5 map to directions 3, 5 and 7 in 3D.
            if (stencil == Stencil::hessian && derivative >= dimension)
            {
                const auto& diagonal = detail::derivative_direction<dimension>(
                    static_cast<local_index_t>(2 * derivative - dimension));
                // Dividing once for each axis where the diagonal's component is 1: with h_a = 0.5
                // and h_b = 2 this gives 0.25 / (0.5 * 2) = 0.25.
                double result{0.25};
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    if (diagonal[axis] == 1)
                    {
                        result /= lengths[axis];
                    }
                }
                return result;
            }
            const auto& step = detail::derivative_direction<dimension>(derivative);
            double squared_length{0};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                // The step vector is scaled by the cell lengths. For direction (1, 1) with h = (3,
                // 4), the squared length is 9 + 16 = 25 and the coefficient is 0.04; for axis 0
                // alone it is 1 / 9.
                const double length = lengths[axis] * step[axis];
                squared_length += length * length;
            }
            return 1. / squared_length;
        }

        void add_derivative_row(index_t point, local_index_t derivative) override
        {
            const auto row = this->derivative_row(point, derivative);
            const double weight = this->derivative_weight();
            const auto centre = stencil_centre(point, derivative);
            // The Laplacian stores h² and divides by it here, while the other stencils multiply by
            // a stored reciprocal; the branch returns before that multiplier is formed.
            if constexpr (stencil == Stencil::laplacian)
            {
                this->add_second_difference(
                    row, centre, detail::derivative_direction<dimension>(derivative),
                    weight / coefficients_[derivative]);
                return;
            }
            const double factor = weight * coefficients_[derivative];
            // Curvature uses a second difference for every derivative; the Hessian uses one only
            // for its first d derivatives, which are the axes.
            if (stencil == Stencil::curvature || derivative < dimension)
            {
                this->add_second_difference(
                    row, centre, detail::derivative_direction<dimension>(derivative),
                    factor);
                return;
            }
            // Mixed difference: (u(c-dA) + u(c+dA) - u(c-dB) - u(c+dB)) with dA, dB
            // the +1 and -1 diagonals of the axis pair.
            const auto diagonal_index =
                static_cast<local_index_t>(2 * derivative - dimension);
            const auto& plus = detail::derivative_direction<dimension>(diagonal_index);
            const auto& minus = detail::derivative_direction<dimension>(
                static_cast<local_index_t>(diagonal_index + 1));
            // Two entries per diagonal make four in all, which matches the 4 triplets that
            // entries_per_point reserves for each mixed difference.
            for (const auto& [direction, value] :
                 {std::pair{&plus, factor}, std::pair{&minus, -factor}})
            {
                // Steps -1 and +1 place the entries at both ends of the diagonal through the
                // centre.
                for (const int step : {-1, 1})
                {
                    this->add_entry(
                        row, detail::offset_indices<dimension>(centre, *direction, step),
                        value);
                }
            }
        }

        /// Interior computation points are their own centre. At every vertex,
        /// an index 0 or n_a - 1 moves one step inward so the stencil fits:
        /// along every axis for curvature and Hessian, along the derivative's
        /// axis only for the Laplacian.
        VertexIndices stencil_centre(index_t point, local_index_t derivative) const
        {
            const auto& grid = this->grid();
            if constexpr (boundary_free)
            {
                // The point numbers interior vertices only; interior_vertex maps the point to its
                // grid vertex, and that vertex is the centre without any clamping.
                return grid.vertex_indices(this->interior_vertex(point));
            }
            auto centre = grid.vertex_indices(point);
            // Example with n_a = 5: index 0 becomes 1, index 4 becomes 3, and indices 1 to 3 stay.
            // A border vertex therefore gets the same stencil as its inner neighbour.
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                // For the Laplacian, derivative k is axis k, so a border index on any other axis
                // stays where it is.
                if (stencil == Stencil::laplacian && axis != derivative)
                {
                    continue;
                }
                if (centre[axis] == 0)
                {
                    centre[axis] = 1;
                }
                else if (centre[axis] == grid.nb_vertices_in_direction(axis) - 1)
                {
                    centre[axis] = grid.nb_vertices_in_direction(axis) - 2;
                }
            }
            return centre;
        }

        // One coefficient per derivative, filled by both constructors and read for every row that
        // add_derivative_row writes.
        std::array<double, nb_derivatives> coefficients_;
    };

    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    RegularGridFDMMinimization<dimension, type>::RegularGridFDMMinimization(
        const RegularGrid<dimension>& grid,
        const DataConstraintManager<dimension>& constraints)
    {
        try
        {
            // Only std::bad_alloc is caught here; a QuenmarException from the grid checks or from
            // the base leaves the constructor unchanged.
            impl_ = std::make_unique<Impl>(grid, constraints);
        }
        catch (const std::bad_alloc&)
        {
            // Computes the size of the requested system from the grid and constraints alone, to
            // report the bytes that construction needed.
            const auto size = Impl::system_size(grid, constraints);
            throw detail::not_enough_memory("Initialization", size, "building the computer",
                                            size.construction_bytes);
        }
    }

    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    RegularGridFDMMinimization<dimension, type>::~RegularGridFDMMinimization() = default;

    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    void
    RegularGridFDMMinimization<dimension, type>::use_constraint_value_preconditioning()
    {
        // impl_ is never null here, because the constructor either sets it or throws.
        impl_->use_constraint_value_preconditioning();
    }

    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    void RegularGridFDMMinimization<dimension, type>::use_scalar_function_preconditioning(
        absl::string_view name)
    {
        impl_->use_scalar_function_preconditioning(name);
    }

    template <index_t dimension, RegularGridScalarFunctionComputerType type>
    RegularGridScalarFunction<dimension>
    RegularGridFDMMinimization<dimension, type>::compute_scalar_function(
        absl::string_view name)
    {
        return impl_->compute_scalar_function(name);
    }

    // Exported one by one: clang gives an instantiation the hidden visibility
    // of its enum argument otherwise.
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_laplacian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_laplacian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_hessian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_hessian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_curvature_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_curvature_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_boundaryfree_laplacian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_boundaryfree_laplacian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_boundaryfree_hessian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_boundaryfree_hessian_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<2, Type::FDM_boundaryfree_curvature_minimization>;
    template class VESSARI_SCALAR_FUNCTION_API
        RegularGridFDMMinimization<3, Type::FDM_boundaryfree_curvature_minimization>;
}  // namespace orvel
