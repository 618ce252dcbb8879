#include "scalar_function/regular_grid_fdm_derivative_minimization_impl.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include <absl/strings/str_cat.h>

#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/basic/timer.h"

namespace orvel
{
    namespace
    {
        /// Coordinates at 15 significant digits in general notation, one space
        /// between them: enough to tell apart points that differ in the last
        /// digits users type.
        template <index_t dimension>
        std::string point_coordinates(const Point<dimension>& point)
        {
            std::ostringstream stream;
            stream.precision(15);
            for (index_t axis = 0; axis < dimension; axis++)
            {
                if (axis != 0)
                {
                    stream << ' ';
                }
                stream << point.value(static_cast<local_index_t>(axis));
            }
            return stream.str();
        }

        template <index_t dimension>
        void warn_outside_grid(const Point<dimension>& point)
        {
            Logger::log_warn(
                "[RegularGridFDMLaplacianMinimization::Constraints] Constraint data "
                "point ",
                point_coordinates(point), " is outside of the grid.");
        }

        /// Why a constraint cannot enter the fit, or empty. Its row is scaled
        /// by the weight w, so the normal equations hold w² (the constraint's
        /// scale in the energy) and w² v: both must be finite besides v and w.
        std::string constraint_fault(double value, double weight, bool with_weights)
        {
            if (!std::isfinite(value))
            {
                return absl::StrCat("has the value ", value,
                                    ", which is not a finite number");
            }
            if (!with_weights)
            {
                return {};
            }
            if (!std::isfinite(weight))
            {
                return absl::StrCat("has the weight ", weight,
                                    ", which is not a finite number");
            }
            if (!std::isfinite(weight * weight))
            {
                return absl::StrCat("has the weight ", weight,
                                    ", whose square overflows");
            }
            if (!std::isfinite(weight * weight * value))
            {
                return absl::StrCat("has the value ", value, " and the weight ", weight,
                                    ": the value times the squared weight overflows");
            }
            return {};
        }

        /// Eigen's sparse matrices index rows, columns and entries with int.
        constexpr std::uint64_t max_eigen_index = std::numeric_limits<int>::max();
    }  // namespace

    namespace detail
    {
        template <index_t dimension>
        SystemSize system_size(const RegularGrid<dimension>& grid,
                               const DataConstraintManager<dimension>& constraints,
                               index_t nb_computation_points, local_index_t nb_derivatives,
                               index_t entries_per_point, bool lists_interior_vertices)
        {
            const std::uint64_t nb_constraints = constraints.nb_value_constraints();
            SystemSize size;
            size.rows = nb_constraints + std::uint64_t{nb_computation_points} * nb_derivatives;
            size.columns = grid.nb_vertices();
            size.entries = nb_constraints * Grid<dimension>::nb_cell_vertices +
                           std::uint64_t{nb_computation_points} * entries_per_point;
            // The matrix's column starts are its only allocation before the
            // first computation.
            size.construction_bytes =
                (size.rows + size.columns) * sizeof(double) +
                (size.columns + 1) * sizeof(int) +
                size.entries * sizeof(Eigen::Triplet<double, int>) +
                (lists_interior_vertices ? std::uint64_t{nb_computation_points} * sizeof(index_t)
                                         : 0);
            return size;
        }

        QuenmarException not_enough_memory(const SystemSize& size)
        {
            constexpr double gibibyte = 1024. * 1024. * 1024.;
            return QuenmarException{
                "[RegularGridFDMLaplacianMinimization::Initialization] Not enough memory "
                "for a system of ",
                size.rows, " rows, ", size.columns, " columns and ", size.entries,
                " entries: building the computer needs ", size.construction_bytes,
                " bytes (", std::round(size.construction_bytes / gibibyte * 100.) / 100.,
                " GiB)."};
        }

        template <index_t dimension>
        RegularGridFDMDerivativeMinimizationImpl<dimension>::
            RegularGridFDMDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                index_t nb_computation_points, local_index_t nb_derivatives,
                index_t entries_per_point)
            : grid_(grid),
              constraints_(constraints),
              nb_computation_points_{nb_computation_points},
              nb_derivatives_{nb_derivatives}
        {
            // Every count is checked before the first allocation: sizes past
            // Eigen's int indices would wrap around and corrupt the system.
            // (Rows and entries do not depend on the boundary-free list.)
            const auto size = system_size(grid, constraints, nb_computation_points,
                                          nb_derivatives, entries_per_point, false);
            if (size.rows <= size.columns)
            {
                throw QuenmarException{
                    "[RegularGridFDMLaplacianMinimization::Initialization] There are not "
                    "enough data and computation points, the scalar function computation "
                    "cannot be achieved."};
            }
            if (size.rows > max_eigen_index || size.entries > max_eigen_index)
            {
                throw QuenmarException{
                    "[RegularGridFDMLaplacianMinimization::Initialization] The system "
                    "would have ",
                    size.rows, " rows and ", size.entries, " entries; at most ",
                    max_eigen_index, " rows and as many entries are supported."};
            }
            system_matrix_.resize(static_cast<int>(size.rows),
                                  static_cast<int>(size.columns));
            right_hand_side_ = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(size.rows));
            solution_ = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(size.columns));
            nb_entries_ = static_cast<std::size_t>(size.entries);
            triplets_.reserve(nb_entries_);
        }

        template <index_t dimension>
        RegularGridFDMDerivativeMinimizationImpl<
            dimension>::~RegularGridFDMDerivativeMinimizationImpl() = default;

        template <index_t dimension>
        index_t RegularGridFDMDerivativeMinimizationImpl<dimension>::derivative_row(
            index_t point, local_index_t derivative) const
        {
            return constraints_.nb_value_constraints() + point * nb_derivatives_ +
                   derivative;
        }

        template <index_t dimension>
        double RegularGridFDMDerivativeMinimizationImpl<dimension>::derivative_weight()
            const
        {
            return std::sqrt(grid_.cell_size());
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::add_entry(
            index_t row, const VertexIndices& indices, double value)
        {
            triplets_.emplace_back(static_cast<int>(row),
                                   static_cast<int>(grid_.vertex_index(indices)), value);
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::add_second_difference(
            index_t row, const VertexIndices& centre,
            const std::array<int, dimension>& step, double factor)
        {
            add_entry(row, offset_indices<dimension>(centre, step, -1), factor);
            add_entry(row, centre, -2. * factor);
            add_entry(row, offset_indices<dimension>(centre, step, 1), factor);
        }

        template <index_t dimension>
        template <typename Action>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::
            for_each_constraint_in_grid(const Action& action) const
        {
            for (index_t constraint = 0; constraint < constraints_.nb_value_constraints();
                 constraint++)
            {
                const auto& point = constraints_.value_constraint_point(constraint);
                const auto cells = grid_.cells(point);
                if (cells.empty())
                {
                    warn_outside_grid(point);
                    continue;
                }
                action(constraint, cells.front(), point);
            }
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::check_constraints(
            bool with_weights) const
        {
            for (index_t constraint = 0; constraint < constraints_.nb_value_constraints();
                 constraint++)
            {
                const auto fault =
                    constraint_fault(constraints_.value_constraint_value(constraint),
                                     constraints_.value_constraint_weight(constraint),
                                     with_weights);
                if (!fault.empty())
                {
                    throw QuenmarException{
                        "[RegularGridFDMLaplacianMinimization::Constraints] Constraint ",
                        constraint, " at point ",
                        point_coordinates(constraints_.value_constraint_point(constraint)),
                        " ", fault, "."};
                }
            }
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::add_constraint_rows()
        {
            for_each_constraint_in_grid(
                [this](index_t constraint, const auto& cell, const Point<dimension>& point)
                {
                    // The weight multiplies both sides, so the energy sees it
                    // squared.
                    const double weight = constraints_.value_constraint_weight(constraint);
                    for (local_index_t vertex = 0;
                         vertex < Grid<dimension>::nb_cell_vertices; vertex++)
                    {
                        add_entry(
                            constraint, grid_.cell_vertex_indices(cell, vertex),
                            shape_function_value<dimension>(grid_, cell, vertex, point) *
                                weight);
                    }
                    right_hand_side_[constraint] =
                        constraints_.value_constraint_value(constraint) * weight;
                });
        }

        template <index_t dimension>
        RegularGridScalarFunction<dimension>
        RegularGridFDMDerivativeMinimizationImpl<dimension>::compute_scalar_function(
            absl::string_view name)
        {
            // The rows were sized by the constraint count at construction;
            // derivative rows are placed after the current count.
            const index_t nb_constraint_rows =
                static_cast<index_t>(system_matrix_.rows()) -
                nb_computation_points_ * nb_derivatives_;
            if (constraints_.nb_value_constraints() != nb_constraint_rows)
            {
                throw QuenmarException{
                    "[RegularGridFDMLaplacianMinimization::compute_scalar_function] The "
                    "number "
                    "of value constraints changed since the computer was built: ",
                    nb_constraint_rows, " then, ", constraints_.nb_value_constraints(),
                    " now."};
            }
            // Refused before any work: a NaN or overflowing row would only
            // show after the solver's full iteration count.
            check_constraints(true);
            // Rebuilt from scratch on every call: appending to the previous
            // rows would double every matrix entry.
            triplets_.clear();
            triplets_.reserve(nb_entries_);
            add_constraint_rows();
            for (index_t point = 0; point < nb_computation_points_; point++)
            {
                for (local_index_t derivative = 0; derivative < nb_derivatives_;
                     derivative++)
                {
                    add_derivative_row(point, derivative);
                }
            }
            system_matrix_.setFromTriplets(triplets_.begin(), triplets_.end());
            triplets_ = decltype(triplets_){};
            // The guess and the grid change only once everything has
            // succeeded, so that a failed call can be retried as it was.
            Eigen::VectorXd values = solution_;
            solve(values);
            auto result = RegularGridScalarFunction<dimension>::create(grid_, name, 0.);
            for (index_t vertex = 0; vertex < grid_.nb_vertices(); vertex++)
            {
                result.set_value(vertex, values[vertex]);
            }
            solution_ = std::move(values);
            return result;
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<dimension>::solve(
            Eigen::VectorXd& x)
        {
            const int nb_threads = detail::parallel_threads();
            Logger::log_trace("[RegularGridFDMLaplacianMinimization::solve] Solving ",
                              system_matrix_.rows(), " rows, ", system_matrix_.cols(),
                              " columns, ", system_matrix_.nonZeros(), " non-zeros");
            const Timer timer;
            // Conjugate gradient on the formed normal equations A^T A u = A^T b
            // with the Jacobi preconditioner of A^T A (inverse squared column
            // norms).
            const auto report = solve_least_squares(system_matrix_, right_hand_side_, x,
                {1e-10, index_t{10} * grid_.nb_vertices(),
                    "RegularGridFDMLaplacianMinimization::solve"});
            Logger::log_trace("[RegularGridFDMLaplacianMinimization::solve] ",
                              report.iterations, " iterations, relative residual ",
                              report.error);
            if (!report.converged)
            {
                throw QuenmarException{
                    "[RegularGridFDMLaplacianMinimization::solve] Solving failed"};
            }
            Logger::log_info("Solving succeeded in ", timer.duration(), " on ",
                             nb_threads, " cores.");
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<
            dimension>::use_constraint_value_preconditioning()
        {
            const double mean = constraints_.value_constraints_mean_value();
            check_constraints(false);
            solution_.setConstant(mean);
            for_each_constraint_in_grid(
                [this](index_t constraint, const auto& cell, const Point<dimension>&)
                {
                    const double value = constraints_.value_constraint_value(constraint);
                    for (local_index_t vertex = 0;
                         vertex < Grid<dimension>::nb_cell_vertices; vertex++)
                    {
                        solution_[grid_.cell_vertex_index(cell, vertex)] = value;
                    }
                });
        }

        template <index_t dimension>
        void RegularGridFDMDerivativeMinimizationImpl<
            dimension>::use_scalar_function_preconditioning(absl::string_view name)
        {
            const auto function = RegularGridScalarFunction<dimension>::find(grid_, name);
            Eigen::VectorXd guess(solution_.size());
            for (index_t vertex = 0; vertex < grid_.nb_vertices(); vertex++)
            {
                guess[vertex] = function.value(vertex);
                if (!std::isfinite(guess[vertex]))
                {
                    throw QuenmarException{
                        "[RegularGridFDMLaplacianMinimization::"
                        "use_scalar_function_preconditioning] The scalar function '",
                        name, "' has the value ", guess[vertex], " at vertex ", vertex,
                        ", which is not a finite number."};
                }
            }
            solution_ = std::move(guess);
        }

        template class RegularGridFDMDerivativeMinimizationImpl<2>;
        template class RegularGridFDMDerivativeMinimizationImpl<3>;
        template SystemSize system_size(const RegularGrid<2>&,
                                        const DataConstraintManager<2>&, index_t,
                                        local_index_t, index_t, bool);
        template SystemSize system_size(const RegularGrid<3>&,
                                        const DataConstraintManager<3>&, index_t,
                                        local_index_t, index_t, bool);
    }  // namespace detail
}  // namespace orvel
