#include "scalar_function/regular_grid_fdm_derivative_minimization_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>

#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/available_memory.h"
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

        /// Why a constraint cannot enter the fit, or empty. Finite values and
        /// weights of any size can: the solve scales what would overflow.
        std::string constraint_fault(double value, double weight, bool with_weights)
        {
            if (!std::isfinite(value))
            {
                return absl::StrCat("has the value ", value,
                                    ", which is not a finite number");
            }
            if (with_weights && !std::isfinite(weight))
            {
                return absl::StrCat("has the weight ", weight,
                                    ", which is not a finite number");
            }
            return {};
        }

        /// An upper bound of the entries of AᵀA, A having `columns` columns
        /// and the derivative rows of a column reaching the columns at
        /// `nb_differences` id differences: each column meets those, and a
        /// constraint row adds its 2^d × 2^d pairs at most.
        template <index_t dimension>
        std::uint64_t normal_entries_bound(std::uint64_t columns, std::uint64_t nb_differences,
                                           std::uint64_t nb_constraints)
        {
            const std::uint64_t nb_constraint_pairs = nb_constraints *
                                                      Grid<dimension>::nb_cell_vertices *
                                                      Grid<dimension>::nb_cell_vertices;
            return std::min(columns * nb_differences + nb_constraint_pairs, columns * columns);
        }

        /// Bytes a computation holds at its peak on a system of `rows` rows,
        /// `columns` columns, `entries` triplets and `normal_entries` entries
        /// of AᵀA, the system's vectors included.
        std::uint64_t computation_bytes(std::uint64_t rows, std::uint64_t columns,
                                        std::uint64_t entries, std::uint64_t normal_entries)
        {
            // A compressed matrix takes 12 bytes an entry (value and row) and
            // 4 a column.
            constexpr std::uint64_t triplet = sizeof(Eigen::Triplet<double, int>);
            constexpr std::uint64_t entry = sizeof(double) + sizeof(int);
            // 1. Assembly: the triplets, Eigen's transposed copy with its row
            //    counts, then the matrix A with its column counts.
            const auto assembly = triplet * entries + 2 * entry * entries + 3 * sizeof(int) * rows +
                                  2 * sizeof(int) * columns;
            // 2. Forming AᵀA (platform/algebra/normal_matrix.cpp): A, the
            //    copy of the guess, A by rows, the column order, its ranks and
            //    bit marks, and AᵀA.
            const auto normal = 2 * entry * entries + entry * normal_entries +
                                2 * sizeof(int) * rows + 25 * columns;
            // 3. The iteration: A, the guess, AᵀA, the column order and five
            //    vectors of the conjugate gradient.
            const auto iteration = entry * entries + entry * normal_entries + 60 * columns;
            return (rows + columns) * sizeof(double) + std::max({assembly, normal, iteration});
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
            const std::uint64_t interior_list_bytes =
                lists_interior_vertices ? std::uint64_t{nb_computation_points} * sizeof(index_t)
                                        : 0;
            // The matrix's column starts are its only allocation before the
            // first computation.
            size.construction_bytes = (size.rows + size.columns) * sizeof(double) +
                                      (size.columns + 1) * sizeof(int) +
                                      size.entries * sizeof(Eigen::Triplet<double, int>) +
                                      interior_list_bytes;
            // Before any row is written, the differences are bounded by the
            // energies' stencils: a second difference u(c - s) - 2 u(c) +
            // u(c + s) brings 0, ±s and ±2s; the Hessian's mixed difference of
            // axes a and b brings ±2(e_a + e_b) and ±2(e_a - e_b) beyond the
            // ±2 e_a and ±2 e_b of its axes' own rows. So 1 + 4 nd, which the
            // computation's exact count never exceeds.
            const auto normal_entries = normal_entries_bound<dimension>(
                size.columns, 1 + 4 * std::uint64_t{nb_derivatives}, nb_constraints);
            size.fit_bytes =
                computation_bytes(size.rows, size.columns, size.entries, normal_entries) +
                (size.columns + 1) * sizeof(int) + interior_list_bytes;
            return size;
        }

        QuenmarException not_enough_memory(absl::string_view operation, const SystemSize& size,
                                           absl::string_view work, std::uint64_t bytes)
        {
            constexpr double gibibyte = 1024. * 1024. * 1024.;
            return QuenmarException{"[RegularGridFDMLaplacianMinimization::",
                                    operation,
                                    "] Not enough memory for a system of ",
                                    size.rows,
                                    " rows, ",
                                    size.columns,
                                    " columns and ",
                                    size.entries,
                                    " entries: ",
                                    work,
                                    " needs ",
                                    bytes,
                                    " bytes (",
                                    std::round(bytes / gibibyte * 100.) / 100.,
                                    " GiB)."};
        }

        template <index_t dimension>
        RegularGridFDMDerivativeMinimizationImpl<dimension>::
            RegularGridFDMDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                index_t nb_computation_points, local_index_t nb_derivatives,
                index_t entries_per_point, bool lists_interior_vertices)
            : grid_(grid),
              constraints_(constraints),
              nb_computation_points_{nb_computation_points},
              nb_derivatives_{nb_derivatives}
        {
            // Every count is checked before the first allocation: sizes past
            // Eigen's int indices would wrap around and corrupt the system.
            const auto size = system_size(grid, constraints, nb_computation_points,
                                          nb_derivatives, entries_per_point,
                                          lists_interior_vertices);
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
            // Refused here, not at the first computation: under overcommit or
            // a container's limit the allocations below would succeed and the
            // kernel end the process later.
            const double available = available_memory_bytes();
            if (static_cast<double>(size.construction_bytes) > available)
            {
                throw not_enough_memory("Initialization", size, "building the computer",
                                        size.construction_bytes);
            }
            if (static_cast<double>(size.fit_bytes) > available)
            {
                throw not_enough_memory("Initialization", size, "computing the scalar function",
                                        size.fit_bytes);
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
                        std::ldexp(constraints_.value_constraint_value(constraint),
                                   -right_hand_side_exponent_) *
                        weight;
                });
        }

        template <index_t dimension>
        RegularGridScalarFunction<dimension>
        RegularGridFDMDerivativeMinimizationImpl<dimension>::compute_scalar_function(
            absl::string_view name)
        {
            // The rows were sized by the constraint count at construction;
            // derivative rows are placed after the current count.
            const index_t nb_constraint_rows = static_cast<index_t>(right_hand_side_.size()) -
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
            // The previous computation's matrix goes first: it is rebuilt.
            decltype(system_matrix_){}.swap(system_matrix_);
            const auto bytes = computation_bytes(
                static_cast<std::uint64_t>(right_hand_side_.size()),
                static_cast<std::uint64_t>(solution_.size()), nb_entries_, nb_normal_entries_bound());
            // What this object holds already: its vectors and the triplets
            // reserved at construction (given back after each computation).
            const std::uint64_t held =
                (right_hand_side_.size() + solution_.size()) * sizeof(double) +
                triplets_.capacity() * sizeof(Eigen::Triplet<double, int>);
            if (bytes > held && static_cast<double>(bytes - held) > available_memory_bytes())
            {
                throw not_enough_memory_to_compute(bytes);
            }
            try
            {
                return assemble_and_solve(name);
            }
            catch (const std::bad_alloc&)
            {
                // Past the estimate (another thread's memory, an address
                // space split up): the next computation starts afresh.
                triplets_ = decltype(triplets_){};
                decltype(system_matrix_){}.swap(system_matrix_);
                throw not_enough_memory_to_compute(bytes);
            }
        }

        template <index_t dimension>
        RegularGridScalarFunction<dimension>
        RegularGridFDMDerivativeMinimizationImpl<dimension>::assemble_and_solve(
            absl::string_view name)
        {
            // Rebuilt from scratch on every call: appending to the previous
            // rows would double every matrix entry.
            triplets_.clear();
            triplets_.reserve(nb_entries_);
            right_hand_side_exponent_ = 0;
            for (index_t constraint = 0; constraint < constraints_.nb_value_constraints();
                 constraint++)
            {
                const auto value = constraints_.value_constraint_value(constraint);
                const auto weight = constraints_.value_constraint_weight(constraint);
                if (value != 0. && weight != 0.)
                {
                    // |value · weight| < 2^(exponents + 2).
                    right_hand_side_exponent_ = std::max(
                        right_hand_side_exponent_, std::ilogb(value) + std::ilogb(weight) - 1000);
                }
            }
            add_constraint_rows();
            for (index_t point = 0; point < nb_computation_points_; point++)
            {
                for (local_index_t derivative = 0; derivative < nb_derivatives_;
                     derivative++)
                {
                    add_derivative_row(point, derivative);
                }
            }
            system_matrix_.resize(static_cast<int>(right_hand_side_.size()),
                                  static_cast<int>(solution_.size()));
            system_matrix_.setFromTriplets(triplets_.begin(), triplets_.end());
            triplets_ = decltype(triplets_){};
            // The guess and the grid change only once everything has
            // succeeded, so that a failed call can be retried as it was.
            Eigen::VectorXd values = solution_;
            if (right_hand_side_exponent_ != 0)
            {
                for (auto& value : values)
                {
                    value = std::ldexp(value, -right_hand_side_exponent_);
                }
            }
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
        std::uint64_t RegularGridFDMDerivativeMinimizationImpl<dimension>::nb_normal_entries_bound()
        {
            // Column j of AᵀA has an entry for every column that shares a row
            // with j. The derivative rows are translates of those at
            // computation point 0 (the energies move a stencil's centre, never
            // its shape), and a translate keeps the differences of its
            // entries' vertex ids: through them, j meets the columns j + δ
            // only, δ a difference of two entries of one row at point 0.
            triplets_.clear();
            for (local_index_t derivative = 0;
                 nb_computation_points_ > 0 && derivative < nb_derivatives_; derivative++)
            {
                add_derivative_row(0, derivative);
            }
            std::vector<std::int64_t> differences;
            for (const auto& a : triplets_)
            {
                for (const auto& b : triplets_)
                {
                    if (a.row() == b.row())
                    {
                        differences.push_back(std::int64_t{a.col()} - b.col());
                    }
                }
            }
            triplets_.clear();
            std::sort(differences.begin(), differences.end());
            const auto nb_differences = static_cast<std::uint64_t>(
                std::unique(differences.begin(), differences.end()) - differences.begin());
            return normal_entries_bound<dimension>(static_cast<std::uint64_t>(solution_.size()),
                                                   nb_differences,
                                                   constraints_.nb_value_constraints());
        }

        template <index_t dimension>
        QuenmarException
        RegularGridFDMDerivativeMinimizationImpl<dimension>::not_enough_memory_to_compute(
            std::uint64_t bytes) const
        {
            return not_enough_memory("compute_scalar_function",
                                     {static_cast<std::uint64_t>(right_hand_side_.size()),
                                      static_cast<std::uint64_t>(solution_.size()), nb_entries_, 0, 0},
                                     "computing the scalar function", bytes);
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
            LeastSquaresSettings settings{1e-10, index_t{10} * grid_.nb_vertices(),
                                          "RegularGridFDMLaplacianMinimization::solve"};
            // Failures name the constraint or the vertex they come from.
            const auto nb_constraints = constraints_.nb_value_constraints();
            settings.describe_row = [this, nb_constraints](Eigen::Index row)
            {
                if (row < nb_constraints)
                {
                    const auto constraint = static_cast<index_t>(row);
                    return absl::StrCat(
                        "constraint ", constraint, " at point ",
                        point_coordinates(constraints_.value_constraint_point(constraint)),
                        " (value ", constraints_.value_constraint_value(constraint),
                        ", weight ", constraints_.value_constraint_weight(constraint), ")");
                }
                const auto derivative_index = row - nb_constraints;
                return absl::StrCat("derivative ", derivative_index % nb_derivatives_,
                                    " at computation point ",
                                    derivative_index / nb_derivatives_);
            };
            settings.result_exponent = right_hand_side_exponent_;
            settings.describe_unknown = [](Eigen::Index vertex)
            { return absl::StrCat("grid vertex ", vertex); };
            const auto report = solve_least_squares(system_matrix_, right_hand_side_, x, settings);
            Logger::log_trace("[RegularGridFDMLaplacianMinimization::solve] ",
                              report.iterations, " iterations, relative residual ",
                              report.error);
            if (!report.converged)
            {
                throw QuenmarException{
                    "[RegularGridFDMLaplacianMinimization::solve] Solving failed: ",
                    report.failure};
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
