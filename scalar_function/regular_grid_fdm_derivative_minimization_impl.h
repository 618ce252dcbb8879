#pragma once

#include <absl/strings/string_view.h>

#include <Eigen/Core>
#include <Eigen/SparseCore>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/regular_grid_scalar_function.h"
#include "scalar_function/data_constraint_manager.h"

namespace orvel
{
    namespace detail
    {
        /// What one computer's system asks for, counted in 64 bits so that it
        /// can be checked before anything is allocated.
        struct SystemSize
        {
            /// nc + np * nd.
            std::uint64_t rows;
            /// nv, one per grid vertex.
            std::uint64_t columns;
            /// Triplets of one computation: 2^d per constraint plus the
            /// entries of every derivative row.
            std::uint64_t entries;
            /// Bytes the construction allocates: right-hand side, starting
            /// guess, triplet reservation and the interior-vertex list of the
            /// boundary-free energies.
            std::uint64_t construction_bytes;
            /// Bytes the whole fit holds at its peak: what the construction
            /// allocates, then a computation's matrices and vectors.
            std::uint64_t fit_bytes;
        };

        /// Sizes of the system of np computation points with nd derivative
        /// rows of `entries_per_point` entries in all per point;
        /// `lists_interior_vertices` adds the boundary-free energies' list.
        template <index_t dimension>
        SystemSize system_size(const RegularGrid<dimension>& grid,
                               const DataConstraintManager<dimension>& constraints,
                               index_t nb_computation_points, local_index_t nb_derivatives,
                               index_t entries_per_point, bool lists_interior_vertices);

        /// The exception that tells how much memory `work` needed: the
        /// operation names the message's tag, the work ("building the
        /// computer") and its bytes end it.
        QuenmarException not_enough_memory(absl::string_view operation, const SystemSize& size,
                                           absl::string_view work, std::uint64_t bytes);

        /// Least-squares machinery shared by the six finite-difference energies.
        ///
        /// Unknowns: one value u_v per grid vertex v (column v). Rows:
        /// - rows 0 .. nc - 1: constraint i, w_i * sum_j phi_j(P_i) u_j = w_i * v_i,
        ///   phi_j being the shape functions of the first cell containing P_i;
        /// - row nc + p * nd + k: derivative k at computation point p, right-hand
        ///   side 0; the energy decides which vertex p stands for and writes the
        ///   row in add_derivative_row.
        /// The system is solved in the least-squares sense by a conjugate
        /// gradient on the normal equations, started from `solution`.
        ///
        /// Every message carries the Laplacian computer's tag, whatever the
        /// energy: callers match on these texts.
        template <index_t dimension>
        class RegularGridFDMDerivativeMinimizationImpl
        {
        public:
            using VertexIndices = typename Grid<dimension>::VertexIndices;

            virtual ~RegularGridFDMDerivativeMinimizationImpl();

            void use_constraint_value_preconditioning();
            void use_scalar_function_preconditioning(absl::string_view name);
            RegularGridScalarFunction<dimension> compute_scalar_function(
                absl::string_view name);

        protected:
            /// Sizes the system for the current constraint count and reserves
            /// exactly the triplets one computation appends (2^d per constraint
            /// plus `entries_per_point` per computation point). Throws
            /// QuenmarException, before allocating anything, when the system
            /// has no more rows than unknowns or more rows or entries than
            /// Eigen's 32-bit indices address, or when the construction or
            /// the whole fit needs more memory than available_memory_bytes().
            /// `lists_interior_vertices`: the boundary-free energies' list
            /// follows.
            RegularGridFDMDerivativeMinimizationImpl(
                const RegularGrid<dimension>& grid,
                const DataConstraintManager<dimension>& constraints,
                index_t nb_computation_points, local_index_t nb_derivatives,
                index_t entries_per_point, bool lists_interior_vertices);

            /// Appends the entries of derivative `derivative` at computation
            /// point `point` (row derivative_row(point, derivative)).
            virtual void add_derivative_row(index_t point, local_index_t derivative) = 0;

            const RegularGrid<dimension>& grid() const { return grid_; }
            index_t nb_computation_points() const { return nb_computation_points_; }
            local_index_t nb_derivatives() const { return nb_derivatives_; }

            /// Row of derivative k at computation point p: nc + p * nd + k.
            index_t derivative_row(index_t point, local_index_t derivative) const;

            /// Square root of the cell size: scaling every derivative row by it
            /// makes the squared row the cell-integrated squared derivative.
            double derivative_weight() const;

            /// Appends the second difference u(c - s) - 2 u(c) + u(c + s),
            /// times `factor`, to the row: three entries in that order.
            void add_second_difference(index_t row, const VertexIndices& centre,
                                       const std::array<int, dimension>& step,
                                       double factor);

            /// Appends the entry (row, vertex of `indices`, value).
            void add_entry(index_t row, const VertexIndices& indices, double value);

        private:
            /// Calls action(constraint, first cell containing its point, point)
            /// for every constraint inside the grid; warns about the others.
            template <typename Action>
            void for_each_constraint_in_grid(const Action& action) const;

            /// Throws, naming the first constraint, when a value (and, when
            /// `with_weights`, a weight) cannot enter the fit as a finite number.
            void check_constraints(bool with_weights) const;

            void add_constraint_rows();
            /// Assembles, solves and writes the result (compute_scalar_function
            /// once its checks have passed).
            RegularGridScalarFunction<dimension> assemble_and_solve(absl::string_view name);
            /// Solves from `x`, the starting guess, into `x`.
            void solve(Eigen::VectorXd& x);

            /// An upper bound of the entries of AᵀA, A the system matrix.
            std::uint64_t nb_normal_entries_bound();
            /// The exception for a computation that needs `bytes` of memory.
            QuenmarException not_enough_memory_to_compute(std::uint64_t bytes) const;

        private:
            const RegularGrid<dimension>& grid_;
            const DataConstraintManager<dimension>& constraints_;
            /// Assembled by each computation; nc + np nd rows (the size of
            /// right_hand_side_) and nv columns (that of solution_).
            Eigen::SparseMatrix<double, Eigen::ColMajor, int> system_matrix_;
            Eigen::VectorXd right_hand_side_;
            Eigen::VectorXd solution_;
            /// Held only while a computation assembles the matrix: at the
            /// solve they would be the largest allocation.
            std::vector<Eigen::Triplet<double, int>> triplets_;
            std::size_t nb_entries_{0};
            /// The right-hand side and the solve's x are held times
            /// 2^-right_hand_side_exponent_, so that every value times its
            /// weight fits a double (0 but for values and weights near the
            /// ends of the doubles).
            int right_hand_side_exponent_{0};
            index_t nb_computation_points_;
            local_index_t nb_derivatives_;
        };

        /// indices + multiplier * step, axis by axis (step components are -1,
        /// 0 or +1; the caller keeps the result inside the grid).
        template <index_t dimension>
        std::array<index_t, dimension> offset_indices(
            const std::array<index_t, dimension>& indices,
            const std::array<int, dimension>& step, int multiplier)
        {
            auto result = indices;
            for (index_t axis = 0; axis < dimension; axis++)
            {
                result[axis] = static_cast<index_t>(static_cast<int>(result[axis]) +
                                                    multiplier * step[axis]);
            }
            return result;
        }
    }  // namespace detail
}  // namespace orvel
