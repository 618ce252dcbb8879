/*
 * Checks the finite-difference least-squares computer on regular grids against a dense reference
 * system written directly from the energies' formulas and solved with Eigen's column-pivoting QR.
 * GridShape describes a small anisotropic grid and its x-fastest vertex numbering.
 * scattered_constraints places seeded random constraints in every cell plus some on cell borders,
 * and DenseReference builds weighted constraint rows and derivative rows for the energy under
 * test. The typed tests compare results, starting guesses, recomputation after constraint changes,
 * outside-point warnings, log messages, refusal of non-finite data, failure without side effects,
 * and convergence under refinement. InitialGuessTest uses a 2D boundary-free Laplacian grid to
 * check how each starting guess fills vertices that no row reaches.
 */
#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/regular_grid_scalar_function.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/regular_grid_fdm_minimization.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/basic/openmp_threads.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

namespace orvel
{
    namespace
    {
        using test::LogCapture;
        using Level = Logger::Level;
        using test::Type;

        // Agreement with the dense solution, relative to its largest value.
        constexpr double RELATIVE_TOLERANCE = 1e-5;

        // Per-axis vertex indices, axis 0 first.
        template <index_t dimension>
        using Indices = std::array<index_t, dimension>;

        /// Grid description the reference works from, independently of the
        /// grid's own queries.
        template <index_t dimension>
        struct GridShape
        {
            Point<dimension> origin;
            // Number of cells along each axis; vertices are one more.
            std::array<index_t, dimension> cells;
            // Cell length along each axis.
            std::array<double, dimension> lengths;

            RegularGrid<dimension> make_grid() const
            {
                return RegularGrid<dimension>{origin, cells, lengths};
            }
            index_t nb_vertices_along(index_t axis) const { return cells[axis] + 1; }
            // Product of per-axis vertex counts; for the 2D shape below, 5 × 4 = 20.
            index_t nb_vertices() const
            {
                index_t result{1};
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    result *= nb_vertices_along(axis);
                }
                return result;
            }
            /// x fastest, as the grid documents.
            index_t vertex(const Indices<dimension>& indices) const
            {
                index_t result{0};
                // Horner evaluation from the highest axis down, so axis 0 varies fastest. With 5
                // by 4 vertices, indices (2, 1) give 1, then 1 × 5 + 2 = 7.
                for (index_t axis = dimension; axis-- > 0;)
                {
                    result = result * nb_vertices_along(axis) + indices[axis];
                }
                return result;
            }
            // Inverse of vertex(): 7 gives 7 % 5 = 2, then 7 / 5 = 1, then 1 % 4 = 1, which is (2,
            // 1).
            Indices<dimension> indices(index_t vertex) const
            {
                Indices<dimension> result;
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    result[axis] = vertex % nb_vertices_along(axis);
                    vertex /= nb_vertices_along(axis);
                }
                return result;
            }
            /// Point at per-axis positions counted in cells from the origin.
            Point<dimension> at(const std::array<double, dimension>& position) const
            {
                Point<dimension> point;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    point.set_value(axis,
                                    origin.value(axis) + position[axis] * lengths[axis]);
                }
                return point;
            }
        };

        /// Anisotropic grids with few vertices, so that a dense solve is cheap.
        template <index_t dimension>
        GridShape<dimension> small_anisotropic_grid();
        template <>
        GridShape<2> small_anisotropic_grid<2>()
        {
            // 4 by 3 cells, so 20 vertices.
            return {Point<2>{{0.5, -1.}}, {4, 3}, {0.7, 1.9}};
        }
        template <>
        GridShape<3> small_anisotropic_grid<3>()
        {
            // 3 by 2 by 3 cells, so 4 × 3 × 4 = 48 vertices.
            return {Point<3>{{-0.3, 0.2, 1.}}, {3, 2, 3}, {1.3, 0.6, 2.1}};
        }

        /// Every step with components -1, 0, +1 whose first non-zero is +1.
        template <index_t dimension>
        std::vector<std::array<int, dimension>> grid_directions()
        {
            std::vector<std::array<int, dimension>> result;
            std::array<int, dimension> step;
            // One code per step in {-1, 0, 1}^dimension, decoded as base-3 digits shifted by -1.
            const auto count = static_cast<index_t>(std::pow(3, dimension));
            for (index_t code = 0; code < count; code++)
            {
                auto rest = code;
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    step[axis] = static_cast<int>(rest % 3) - 1;
                    rest /= 3;
                }
                const auto first =
                    std::find_if(step.begin(), step.end(),
                                 [](int component) { return component != 0; });
                // Drops the zero step and keeps one of each pair ±step, because a second
                // difference along -step is the same row. This gives 4 steps in 2D and 13 in 3D.
                if (first != step.end() && *first == 1)
                {
                    result.push_back(step);
                }
            }
            return result;
        }

        /// Dense least-squares system of one energy, written from its formulas:
        /// constraint rows with multilinear weights, then per computation
        /// vertex the finite differences scaled by sqrt(cell size) / (step
        /// length)². Row order is irrelevant to the least-squares solution.
        template <index_t dimension>
        class DenseReference
        {
        public:
            DenseReference(const GridShape<dimension>& shape, Type type)
                : shape_(shape), type_{type}
            {
            }

            // Rebuilds all rows from the current constraints on every call, so the same reference
            // can be solved again after the constraints change.
            Eigen::VectorXd solve(const DataConstraintManager<dimension>& constraints)
            {
                // Without clearing, a second solve would stack a second copy of every row onto the
                // first.
                rows_.clear();
                right_hand_side_.clear();
                add_constraint_rows(constraints);
                add_derivative_rows();
                Eigen::MatrixXd matrix(rows_.size(), shape_.nb_vertices());
                Eigen::VectorXd right_hand_side(rows_.size());
                for (index_t row = 0; row < rows_.size(); row++)
                {
                    matrix.row(row) = rows_[row];
                    right_hand_side[row] = right_hand_side_[row];
                }
                // Column-pivoting QR gives the least-squares solution of the overdetermined
                // system.
                const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr{matrix};
                // A rank below the vertex count means the constraints leave some vertex
                // undetermined, and the comparison would be meaningless.
                EXPECT_EQ(qr.rank(), shape_.nb_vertices())
                    << "the test system is singular";
                return qr.solve(right_hand_side);
            }

        private:
            // Appends an all-zero row and its right-hand side. The returned reference is
            // invalidated by the next new_row, so each row must be filled before the next one is
            // added.
            Eigen::RowVectorXd& new_row(double right_hand_side)
            {
                rows_.emplace_back(Eigen::RowVectorXd::Zero(shape_.nb_vertices()));
                right_hand_side_.push_back(right_hand_side);
                return rows_.back();
            }

            void add_constraint_rows(const DataConstraintManager<dimension>& constraints)
            {
                for (index_t i = 0; i < constraints.nb_value_constraints(); i++)
                {
                    const auto& point = constraints.value_constraint_point(i);
                    std::array<double, dimension> local;
                    Indices<dimension> cell;
                    bool inside{true};
                    for (local_index_t axis = 0; axis < dimension; axis++)
                    {
                        // Position in cell units from the origin; 1e-9 of slack accepts points
                        // lying exactly on the grid border.
                        const double position =
                            (point.value(axis) - shape_.origin.value(axis)) /
                            shape_.lengths[axis];
                        inside = inside && position >= -1e-9 &&
                                 position <= shape_.cells[axis] + 1e-9;
                        // Clamping to cells - 1 puts a point on the highest border into the last
                        // cell with local coordinate 1. With 4 cells, position 4 gives cell 3 and
                        // local 1.
                        const double lowest =
                            std::clamp(std::floor(position), 0.,
                                       static_cast<double>(shape_.cells[axis] - 1));
                        cell[axis] = static_cast<index_t>(lowest);
                        local[axis] = position - lowest;
                    }
                    // Points outside the grid contribute no row, as the computer is expected to
                    // ignore them with a warning.
                    if (!inside)
                    {
                        continue;
                    }
                    const double weight = constraints.value_constraint_weight(i);
                    // Both sides are scaled by the weight, so a zero weight yields an all-zero row
                    // that does not affect the solution.
                    auto& row = new_row(weight * constraints.value_constraint_value(i));
                    // Bit `axis` of `corner` selects the high side along that axis. In 2D, local
                    // (0.25, 0.5) gives corner 0 the shape 0.75 × 0.5 = 0.375 and corner 1 the
                    // shape 0.25 × 0.5 = 0.125.
                    for (index_t corner = 0; corner < (1u << dimension); corner++)
                    {
                        auto indices = cell;
                        double shape{1};
                        for (index_t axis = 0; axis < dimension; axis++)
                        {
                            const bool high = (corner >> axis) & 1u;
                            indices[axis] += high ? 1 : 0;
                            shape *= high ? local[axis] : 1. - local[axis];
                        }
                        row[shape_.vertex(indices)] += weight * shape;
                    }
                }
            }

            // True only for vertices on no grid border, the ones that boundary-free energies keep.
            bool interior(const Indices<dimension>& indices) const
            {
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    if (indices[axis] == 0 ||
                        indices[axis] + 1 == shape_.nb_vertices_along(axis))
                    {
                        return false;
                    }
                }
                return true;
            }

            /// The index moved one step inside along the axis, if on its border.
            Indices<dimension> inward(Indices<dimension> indices, index_t axis) const
            {
                // Clamps into [1, vertices - 2], so a three-point stencil along the axis stays on
                // the grid. With 5 vertices, 0 becomes 1 and 4 becomes 3.
                indices[axis] = std::clamp<index_t>(indices[axis], 1,
                                                    shape_.nb_vertices_along(axis) - 2);
                return indices;
            }

            /// Adds sum_k coefficient_k u(centre + multiplier_k * step_k).
            void add_stencil(
                const Indices<dimension>& centre,
                const std::vector<std::pair<std::array<int, dimension>, double>>& terms)
            {
                // The row weight is sqrt(product of cell lengths), the square root of the cell
                // volume.
                double weight{1};
                for (const auto length : shape_.lengths)
                {
                    weight *= length;
                }
                weight = std::sqrt(weight);
                // Derivative rows have a zero right-hand side, pulling the fit toward zero
                // curvature.
                auto& row = new_row(0.);
                for (const auto& term : terms)
                {
                    auto indices = centre;
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        // Stays on the grid only because every caller's centre lies inward along
                        // each axis it steps along by at most one.
                        indices[axis] += term.first[axis];
                    }
                    row[shape_.vertex(indices)] += weight * term.second;
                }
            }

            void add_second_difference(const Indices<dimension>& centre,
                                       const std::array<int, dimension>& step)
            {
                double squared_length{0};
                std::array<int, dimension> backward;
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    // Squared physical length of the step. For step (1, 1) on the 2D shape: 0.7² +
                    // 1.9² = 0.49 + 3.61 = 4.1, giving coefficients 1/4.1, -2/4.1, 1/4.1.
                    squared_length += std::pow(step[axis] * shape_.lengths[axis], 2);
                    backward[axis] = -step[axis];
                }
                add_stencil(centre, {{backward, 1. / squared_length},
                                     {std::array<int, dimension>{}, -2. / squared_length},
                                     {step, 1. / squared_length}});
            }

            static std::array<int, dimension> unit(index_t axis)
            {
                std::array<int, dimension> step{};
                step[axis] = 1;
                return step;
            }

            void add_derivative_rows()
            {
                // Boundary-free variants differ only in skipping border vertices below.
                const bool boundary_free = test::is_boundary_free(type_);
                // The type's value modulo 3 selects which of the three stencil families below is
                // built.
                const auto energy = static_cast<Type>(static_cast<int>(type_) % 3);
                for (index_t vertex = 0; vertex < shape_.nb_vertices(); vertex++)
                {
                    const auto indices = shape_.indices(vertex);
                    if (boundary_free && !interior(indices))
                    {
                        continue;
                    }
                    // Curvature and Hessian stencils sit at the nearest interior vertex.
                    auto centre = indices;
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        centre = inward(centre, axis);
                    }
                    if (energy == Type::FDM_laplacian_minimization)
                    {
                        // Slides inward along its own axis only.
                        for (index_t axis = 0; axis < dimension; axis++)
                        {
                            // At corner (0, 0) in 2D, this gives an x-difference centred at (1, 0)
                            // and a y-difference centred at (0, 1).
                            add_second_difference(inward(indices, axis), unit(axis));
                        }
                    }
                    else if (energy == Type::FDM_curvature_minimization)
                    {
                        // One second difference per direction, diagonals included.
                        for (const auto& step : grid_directions<dimension>())
                        {
                            add_second_difference(centre, step);
                        }
                    }
                    else
                    {
                        for (index_t a = 0; a < dimension; a++)
                        {
                            // Pure second derivative along axis a; the loop below adds one mixed
                            // term per unordered axis pair.
                            add_second_difference(centre, unit(a));
                            for (index_t b = a + 1; b < dimension; b++)
                            {
                                // d²u/dxa dxb by central differences over 2 cells each
                                // way.
                                const double coefficient =
                                    1. / (4. * shape_.lengths[a] * shape_.lengths[b]);
                                std::array<int, dimension> plus{}, minus{}, minus_plus{},
                                    plus_minus{};
                                plus[a] = plus[b] = 1;
                                minus[a] = minus[b] = -1;
                                plus_minus[a] = minus_plus[b] = 1;
                                plus_minus[b] = minus_plus[a] = -1;
                                // Standard mixed-difference weights: +1 on the two same-sign
                                // diagonal neighbours and -1 on the two opposite-sign ones, each
                                // divided by 4 × length_a × length_b.
                                add_stencil(centre, {{plus, coefficient},
                                                     {minus, coefficient},
                                                     {plus_minus, -coefficient},
                                                     {minus_plus, -coefficient}});
                            }
                        }
                    }
                }
            }

            GridShape<dimension> shape_;
            Type type_;
            // Dense rows, one per equation, in the order they were added.
            std::vector<Eigen::RowVectorXd> rows_;
            // Right-hand side of each row in rows_, index for index.
            std::vector<double> right_hand_side_;
        };

        /// Random constraints inside every cell (every 7th with weight 0), then
        /// constraints exactly on cell borders: an interior vertex, an interior
        /// face, and the lowest and highest grid corners.
        template <index_t dimension>
        DataConstraintManager<dimension> scattered_constraints(
            const GridShape<dimension>& shape, index_t per_cell)
        {
            // Fixed seeds make the constraints identical on every call, so a manager and its
            // reference always agree.
            std::mt19937 random{1234};
            std::uniform_real_distribution<double> inside{0.05, 0.95};
            std::uniform_real_distribution<double> value{-2., 2.};
            std::uniform_real_distribution<double> weight{0.5, 2.};
            DataConstraintManager<dimension> constraints;
            index_t nb_cells{1};
            for (const auto cells : shape.cells)
            {
                nb_cells *= cells;
            }
            for (index_t cell = 0; cell < nb_cells; cell++)
            {
                for (index_t k = 0; k < per_cell; k++)
                {
                    std::array<double, dimension> position;
                    // Decodes the cell number x fastest, then adds a random offset of 0.05 to 0.95
                    // cells so each point lies strictly inside its cell.
                    auto rest = cell;
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        position[axis] = rest % shape.cells[axis] + inside(random);
                        rest /= shape.cells[axis];
                    }
                    const auto index = constraints.add_value_constraint(
                        shape.at(position), value(random), weight(random));
                    // Uses the index the manager returns, so constraints 3, 10, 17 and so on get
                    // weight 0. Their value and weight are still drawn, which keeps the random
                    // sequence unchanged.
                    if (index % 7 == 3)
                    {
                        constraints.change_value_constraint_weight(index, 0.);
                    }
                }
            }
            // `vertex` is the grid vertex (1, …, 1). `face` sits at x = 2, halfway across the
            // neighbouring cells, on the face between two cells. `lowest` and `highest` are the
            // two extreme corners.
            std::array<double, dimension> vertex, face, lowest{}, highest;
            for (index_t axis = 0; axis < dimension; axis++)
            {
                vertex[axis] = 1.;
                face[axis] = axis == 0 ? 2. : 0.5;
                highest[axis] = shape.cells[axis];
            }
            // Totals: 12 cells × 3 + 4 = 40 constraints in 2D and 18 cells × 4 + 4 = 76 in 3D.
            for (const auto& position : {vertex, face, lowest, highest})
            {
                constraints.add_value_constraint(shape.at(position), value(random),
                                                 weight(random));
            }
            return constraints;
        }


        template <typename Case>
        class RegularGridFDMMinimizationTest : public ::testing::Test
        {
        protected:
            static constexpr index_t dimension = Case::dimension;
            using Computer = RegularGridFDMMinimization<dimension, Case::type>;

            void SetUp() override { VessariScalarFunction::initialize(); }

            static void expect_equal(const RegularGridScalarFunction<dimension>& function,
                                     const Eigen::VectorXd& expected)
            {
                // The tolerance scales with the largest expected magnitude, so small entries are
                // judged on the scale of the whole solution.
                const double tolerance =
                    RELATIVE_TOLERANCE * expected.cwiseAbs().maxCoeff();
                for (index_t vertex = 0; vertex < expected.size(); vertex++)
                {
                    EXPECT_NEAR(function.value(vertex), expected[vertex], tolerance)
                        << "vertex " << vertex;
                }
            }

            const GridShape<dimension> shape_{small_anisotropic_grid<dimension>()};
            // Three (2D) or four (3D) per cell: enough to make every system,
            // boundary-free ones included, of full column rank.
            const index_t per_cell_{dimension + 1};
        };
        TYPED_TEST_SUITE(RegularGridFDMMinimizationTest, test::AllEnergyCases,
                         test::EnergyCaseName);

        TYPED_TEST(RegularGridFDMMinimizationTest, MatchesDenseLeastSquares)
        {
            const auto grid = this->shape_.make_grid();
            const auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            // No guess is chosen, so the computer's default guess is used.
            typename TestFixture::Computer computer{grid, constraints};
            const auto function = computer.compute_scalar_function("result");
            DenseReference<TestFixture::dimension> reference{this->shape_,
                                                             TypeParam::type};
            // Only an agreement check: the reference is independent of the computer and shares
            // only the constraints and the shape.
            TestFixture::expect_equal(function, reference.solve(constraints));
            // The result stays on the grid under its name.
            TestFixture::expect_equal(
                RegularGridScalarFunction<TestFixture::dimension>::find(grid, "result"),
                reference.solve(constraints));
        }

        TYPED_TEST(RegularGridFDMMinimizationTest, InitialGuessesDoNotChangeTheSolution)
        {
            const auto grid = this->shape_.make_grid();
            const auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            DenseReference<TestFixture::dimension> reference{this->shape_,
                                                             TypeParam::type};
            const auto expected = reference.solve(constraints);
            {
                typename TestFixture::Computer computer{grid, constraints};
                computer.use_constraint_value_preconditioning();
                // The function stored as "from mean" then serves as the starting guess for the
                // second computer.
                TestFixture::expect_equal(computer.compute_scalar_function("from mean"),
                                          expected);
            }
            // A separate computer, so the first one's choice of guess plays no part here.
            typename TestFixture::Computer computer{grid, constraints};
            computer.use_scalar_function_preconditioning("from mean");
            TestFixture::expect_equal(computer.compute_scalar_function("from function"),
                                      expected);
        }

        TYPED_TEST(RegularGridFDMMinimizationTest, RecomputingRebuildsTheSystem)
        {
            const auto grid = this->shape_.make_grid();
            auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            DenseReference<TestFixture::dimension> reference{this->shape_,
                                                             TypeParam::type};
            typename TestFixture::Computer computer{grid, constraints};
            // The first result is discarded; what matters is that a second computation on the same
            // computer gives the reference solution again.
            computer.compute_scalar_function("first");
            // Same rows again: the same result, not the half of it.
            TestFixture::expect_equal(computer.compute_scalar_function("second"),
                                      reference.solve(constraints));
            // Values and weights may change between computations.
            constraints.change_value_constraint_value(0, 10.);
            // Change the value of constraint 0 and the weight of constraint 1. The computer sees
            // both on the next computation, and the reference is rebuilt from the same manager.
            constraints.change_value_constraint_weight(1, 3.);
            TestFixture::expect_equal(computer.compute_scalar_function("third"),
                                      reference.solve(constraints));
            // The count may not.
            constraints.add_value_constraint(this->shape_.at({}), 1., 1.);
            // A constraint added after construction changes the count, and the computer refuses to
            // compute.
            EXPECT_THROW(computer.compute_scalar_function("fourth"), QuenmarException);
        }

        TYPED_TEST(RegularGridFDMMinimizationTest, OutsideConstraintIsIgnoredWithAWarning)
        {
            constexpr auto dimension = TestFixture::dimension;
            const auto grid = this->shape_.make_grid();
            auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            DenseReference<dimension> reference{this->shape_, TypeParam::type};
            // Computed before the outside point is added; the reference would skip that point
            // anyway.
            const auto expected = reference.solve(constraints);
            // (0.1 + 0.2, 1/3[, 1e-7]) lies below both grids' origin in y or z.
            std::array<double, dimension> coordinates{{0.1 + 0.2, 1. / 3.}};
            // 2D: y = -4, below the origin's -1. 3D: z = 1e-7, below the origin's z = 1.
            coordinates[dimension - 1] = dimension == 2 ? -4. : 1e-7;
            constraints.add_value_constraint(Point<dimension>{coordinates}, 100., 1.);
            typename TestFixture::Computer computer{grid, constraints};
            LogCapture log;
            TestFixture::expect_equal(computer.compute_scalar_function("result"),
                                      expected);
            const std::string printed =
                dimension == 2 ? "0.3 -4" : "0.3 0.333333333333333 1e-07";
            // Exactly one warning is expected, so every in-grid border constraint from
            // scattered_constraints must pass without one.
            EXPECT_EQ(log.messages(Level::warn),
                      std::vector<std::string>{"[RegularGridFDMLaplacianMinimization::"
                                               "Constraints] Constraint data point " +
                                               printed + " is outside of the grid."});
        }

        TYPED_TEST(RegularGridFDMMinimizationTest, SuccessIsLoggedWithTheThreadCount)
        {
            const auto grid = this->shape_.make_grid();
            const auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            typename TestFixture::Computer computer{grid, constraints};
            // The count is what the caller allows, up to the cores there are.
            for (const int allowed : {1, 2})
            {
                SCOPED_TRACE(allowed);
                // Sets the thread limit the caller allows for this scope only.
                const test::OpenMPThreads caller_limit{allowed};
                LogCapture log;
                computer.compute_scalar_function("result");
                const auto infos = log.messages(Level::info);
                // Exactly one info message per computation.
                ASSERT_EQ(infos.size(), 1u);
                EXPECT_EQ(infos.front().rfind("Solving succeeded in ", 0), 0u)
                    << infos.front();
                // find and rfind agree only if " on " occurs once; zero occurrences fail the
                // suffix check below.
                EXPECT_EQ(infos.front().find(" on "), infos.front().rfind(" on "));
                // The expected count is the allowed limit, capped by the concurrency available to
                // the current task arena.
                const auto threads = absl::StrCat(
                    " on ", std::min(allowed, tbb::this_task_arena::max_concurrency()),
                    " cores.");
                EXPECT_EQ(infos.front().substr(infos.front().size() - threads.size()),
                          threads);
            }
        }

        /// Coordinates as the messages print them: 15 significant digits,
        /// one space between.
        template <index_t dimension>
        std::string printed(const Point<dimension>& point)
        {
            std::ostringstream stream;
            // Default float formatting with precision 15, so 1/3 prints as 0.333333333333333.
            stream.precision(15);
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                stream << (axis == 0 ? "" : " ") << point.value(axis);
            }
            return stream.str();
        }

        /// Values and weights that are not finite are refused before any work,
        /// naming the first such constraint: left to the solver, they would
        /// run its whole iteration count on NaN. (Finite ones of any size are
        /// fitted or refused by the solve, ExtremeValuesTest.)
        TYPED_TEST(RegularGridFDMMinimizationTest, NonFiniteConstraintIsRefusedBeforeSolving)
        {
            const auto grid = this->shape_.make_grid();
            const double nan = std::numeric_limits<double>::quiet_NaN();
            const double inf = std::numeric_limits<double>::infinity();
            struct Case
            {
                std::string name;
                double value;
                double weight;
                std::string fault;
            };
            const std::vector<Case> cases{
                {"NaN value", nan, 1., "has the value nan, which is not a finite number"},
                {"infinite value", -inf, 1.,
                 "has the value -inf, which is not a finite number"},
                {"NaN value, weight 0", nan, 0.,
                 "has the value nan, which is not a finite number"},
                {"NaN weight", 1., nan, "has the weight nan, which is not a finite number"},
                {"infinite weight", 1., inf,
                 "has the weight inf, which is not a finite number"},
            };
            for (const auto& test : cases)
            {
                SCOPED_TRACE(test.name);
                // Fresh constraints per case, so an earlier case's changes do not carry over.
                auto constraints = scattered_constraints(this->shape_, this->per_cell_);
                constraints.change_value_constraint_value(5, test.value);
                constraints.change_value_constraint_weight(5, test.weight);
                // Constraint 9 is also non-finite, so the expected message naming constraint 5
                // shows that the first offending index is reported.
                constraints.change_value_constraint_weight(9, nan);
                // Built after the changes, so the refusal comes from computing, not from
                // construction.
                typename TestFixture::Computer computer{grid, constraints};
                try
                {
                    computer.compute_scalar_function("result");
                    ADD_FAILURE() << "computed";
                }
                catch (const QuenmarException& exception)
                {
                    EXPECT_EQ(exception.what(),
                              "[RegularGridFDMLaplacianMinimization::Constraints] "
                              "Constraint 5 at point " +
                                  printed(constraints.value_constraint_point(5)) + " " +
                                  test.fault + ".");
                }
            }
        }

        /// A failed computation leaves the grid and the computer as they were:
        /// no new or changed function, the same starting guess, so that the
        /// retry gives the bits of a computer that never failed.
        TYPED_TEST(RegularGridFDMMinimizationTest, FailedComputationChangesNothing)
        {
            constexpr auto dimension = TestFixture::dimension;
            const auto grid = this->shape_.make_grid();
            auto constraints = scattered_constraints(this->shape_, this->per_cell_);
            // A pre-existing "result" function with distinctive values 0.5 × vertex, to detect any
            // write by a failed computation.
            auto existing = RegularGridScalarFunction<dimension>::create(grid, "result", 0.);
            for (index_t vertex = 0; vertex < grid.nb_vertices(); vertex++)
            {
                existing.set_value(vertex, 0.5 * vertex);
            }
            // A name the result cannot take: it fails after solving.
            grid.vertex_attribute_manager()
                .template find_or_create_attribute<VariableAttribute, int>(
                    "ints", 0, AttributeProperties{});
            // Same grid, constraints and guess as `computer`, but it never fails; its result is
            // the bitwise reference for the retry.
            typename TestFixture::Computer untouched{grid, constraints};
            untouched.use_constraint_value_preconditioning();
            typename TestFixture::Computer computer{grid, constraints};
            computer.use_constraint_value_preconditioning();

            const double weight = constraints.value_constraint_weight(2);
            // The manager is read at computation time, so this change reaches both computers; only
            // `computer` computes while the weight is NaN.
            constraints.change_value_constraint_weight(2, std::nan(""));
            EXPECT_THROW(computer.compute_scalar_function("result"), QuenmarException);
            EXPECT_THROW(computer.compute_scalar_function("fresh"), QuenmarException);
            // The failed computation must not leave a new attribute behind.
            EXPECT_FALSE(grid.vertex_attribute_manager().attribute_exists("fresh"));
            for (index_t vertex = 0; vertex < grid.nb_vertices(); vertex++)
            {
                EXPECT_EQ(existing.value(vertex), 0.5 * vertex) << "vertex " << vertex;
            }
            // The data is valid again; the next failure comes only from the name "ints" being
            // taken by an int attribute.
            constraints.change_value_constraint_weight(2, weight);
            EXPECT_THROW(computer.compute_scalar_function("ints"), QuenmarException);

            // Computed after the weight is restored, so both computers see identical data.
            const auto expected = untouched.compute_scalar_function("expected");
            const auto retried = computer.compute_scalar_function("result");
            for (index_t vertex = 0; vertex < grid.nb_vertices(); vertex++)
            {
                // Exact equality: the earlier failures must not have changed the starting guess or
                // any other state that the solve reads.
                EXPECT_EQ(retried.value(vertex), expected.value(vertex))
                    << "vertex " << vertex;
            }
        }

        /// A smooth function is recovered from its samples with an error that
        /// falls as the grid is refined.
        TYPED_TEST(RegularGridFDMMinimizationTest, SmoothFunctionErrorFallsWithRefinement)
        {
            constexpr auto dimension = TestFixture::dimension;
            const auto smooth = [](const Point<dimension>& point)
            {
                double result{0};
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    result += std::sin(1.5 * point.value(axis) + axis);
                }
                return result;
            };
            std::mt19937 random{99};
            std::uniform_real_distribution<double> coordinate{0., 1.};
            DataConstraintManager<dimension> constraints;
            for (index_t i = 0; i < (dimension == 2 ? 600 : 1500); i++)
            {
                Point<dimension> point;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    point.set_value(axis, coordinate(random));
                }
                // 600 (2D) or 1500 (3D) points in the unit square or cube, all with weight 100,
                // fixed by the seed.
                constraints.add_value_constraint(point, smooth(point), 100.);
            }
            const std::vector<index_t> resolutions =
                dimension == 2 ? std::vector<index_t>{4, 8, 16, 32}
                               : std::vector<index_t>{3, 6, 12};
            // Starts at the largest double so the first resolution's comparison always passes.
            double previous_error = std::numeric_limits<double>::max();
            double first_error = previous_error;
            for (const auto cells : resolutions)
            {
                SCOPED_TRACE(cells);
                std::array<index_t, dimension> numbers;
                numbers.fill(cells);
                std::array<double, dimension> lengths;
                lengths.fill(1. / cells);
                // A unit domain with cells^dimension cells of length 1/cells.
                const RegularGrid<dimension> grid{Point<dimension>{}, numbers, lengths};
                typename TestFixture::Computer computer{grid, constraints};
                // Each resolution gets its own computer with the same constraints and starting
                // guess.
                computer.use_constraint_value_preconditioning();
                const auto function = computer.compute_scalar_function("smooth");
                // Largest error at probes spread over the middle of the domain.
                double error{0};
                // 5^dimension probes at 0.1, 0.3, …, 0.9 per axis, away from the domain border.
                for (index_t probe = 0; probe < std::pow(5, dimension); probe++)
                {
                    Point<dimension> point;
                    auto rest = probe;
                    for (local_index_t axis = 0; axis < dimension; axis++)
                    {
                        point.set_value(axis, 0.1 + 0.2 * (rest % 5));
                        rest /= 5;
                    }
                    error =
                        std::max(error, std::fabs(function.value(point) - smooth(point)));
                }
                // The error must fall strictly at every refinement step.
                EXPECT_LT(error, previous_error);
                if (cells == resolutions.front())
                {
                    first_error = error;
                }
                previous_error = error;
            }
            // Roughly second order until the sampling limits it.
            EXPECT_LT(previous_error, first_error / 3.);
        }
    }  // namespace

    /// Energy-specific behaviour of the initial guesses: a vertex that no row
    /// references keeps its initial value.
    class InitialGuessTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Runs for each test, and each test gets a fresh fixture, so constraints_ starts empty
            // every time.
            VessariScalarFunction::initialize();
            // Interior constraints, none touching the four corner cells.
            for (const auto& cell : std::vector<std::array<double, 2>>{{1.5, 0.5},
                                                                       {2.5, 0.5},
                                                                       {0.5, 1.5},
                                                                       {1.5, 1.5},
                                                                       {2.5, 1.5},
                                                                       {3.5, 1.5},
                                                                       {1.5, 2.5},
                                                                       {2.5, 2.5},
                                                                       {1.2, 1.3},
                                                                       {2.7, 1.1}})
            {
                // Value is x - y, for example 1 at (1.5, 0.5) and -0.1 at (1.2, 1.3); all have
                // weight 1.
                constraints_.add_value_constraint(Point<2>{cell}, cell[0] - cell[1], 1.);
            }
            // Two switched-off constraints in the lowest corner cell.
            constraints_.add_value_constraint(Point<2>{{0.2, 0.3}}, 7., 0.);
            // Values 7 then 9 in the cell at the (0, 0) corner; both weights are 0, so they shape
            // no solve, only the guess.
            constraints_.add_value_constraint(Point<2>{{0.6, 0.5}}, 9., 0.);
        }

        /// Values at the four grid corners, which no boundary-free row reaches.
        std::array<double, 4> corner_values(
            const RegularGridScalarFunction<2>& function) const
        {
            // The corner vertices (0, 0), (4, 0), (0, 3) and (4, 3) of the 5 by 4 vertex grid.
            return {function.value(grid_.vertex_index({0, 0})),
                    function.value(grid_.vertex_index({4, 0})),
                    function.value(grid_.vertex_index({0, 3})),
                    function.value(grid_.vertex_index({4, 3}))};
        }

        // 4 by 3 unit cells from the origin.
        const RegularGrid<2> grid_{Point<2>{}, {4, 3}, {1., 1.}};
        DataConstraintManager<2> constraints_;
    };

    TEST_F(InitialGuessTest, UnreachedVerticesKeepTheirInitialValue)
    {
        RegularGridFDMBoundaryFreeLaplacianMinimization<2> computer{grid_, constraints_};
        // With no guess chosen, unreached vertices come out as 0.
        EXPECT_EQ(corner_values(computer.compute_scalar_function("zero")),
                  (std::array<double, 4>{0., 0., 0., 0.}));

        // The mean of all values (weights ignored), overwritten in the cell
        // of each constraint by its value, the later constraint winning.
        const double mean = constraints_.value_constraints_mean_value();
        computer.use_constraint_value_preconditioning();
        const auto from_mean = corner_values(computer.compute_scalar_function("mean"));
        // Vertex (0, 0) lies in the cell holding the weight-0 constraints, and 9 from the later
        // one overwrites 7.
        EXPECT_EQ(from_mean[0], 9.);
        EXPECT_DOUBLE_EQ(from_mean[1], mean);
        EXPECT_DOUBLE_EQ(from_mean[2], mean);
        EXPECT_DOUBLE_EQ(from_mean[3], mean);

        auto previous = RegularGridScalarFunction<2>::create(grid_, "previous", 0.);
        // Distinct values at the four corners show that each one is copied from the previous
        // function.
        previous.set_value(grid_.vertex_index({0, 0}), -1.);
        previous.set_value(grid_.vertex_index({4, 0}), -2.);
        previous.set_value(grid_.vertex_index({0, 3}), -3.);
        previous.set_value(grid_.vertex_index({4, 3}), -4.);
        computer.use_scalar_function_preconditioning("previous");
        EXPECT_EQ(corner_values(computer.compute_scalar_function("copied")),
                  (std::array<double, 4>{-1., -2., -3., -4.}));
    }

    TEST_F(InitialGuessTest, GuessesRefuseValuesThatAreNotFinite)
    {
        RegularGridFDMBoundaryFreeLaplacianMinimization<2> computer{grid_, constraints_};
        const auto expect_refused = [](const auto& set_guess, const std::string& message)
        {
            try
            {
                set_guess();
                ADD_FAILURE() << "guess set";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_EQ(exception.what(), message);
            }
        };
        // Constraint 3 is the point (1.5, 1.5), matching the message below.
        constraints_.change_value_constraint_value(3, std::numeric_limits<double>::infinity());
        expect_refused([&] { computer.use_constraint_value_preconditioning(); },
                       "[RegularGridFDMLaplacianMinimization::Constraints] Constraint 3 at "
                       "point 1.5 1.5 has the value inf, which is not a finite number.");
        constraints_.change_value_constraint_value(3, 0.);
        // Weights play no part in the guess.
        constraints_.change_value_constraint_weight(4, std::nan(""));
        computer.use_constraint_value_preconditioning();
        constraints_.change_value_constraint_weight(4, 1.);

        auto holes = RegularGridScalarFunction<2>::create(grid_, "holes", -5.);
        // Vertex 7 is (2, 1), an interior vertex; the refusal does not depend on whether a row
        // reaches it.
        holes.set_value(7, std::nan(""));
        expect_refused([&] { computer.use_scalar_function_preconditioning("holes"); },
                       "[RegularGridFDMLaplacianMinimization::"
                       "use_scalar_function_preconditioning] The scalar function 'holes' "
                       "has the value nan at vertex 7, which is not a finite number.");
        // Neither refused guess took effect: the corners, which no row reaches,
        // keep the values of the accepted mean guess.
        const auto from_mean = corner_values(computer.compute_scalar_function("mean"));
        // 9 and the mean are the values of the accepted mean guess, so neither refused guess
        // replaced it.
        EXPECT_EQ(from_mean[0], 9.);
        EXPECT_DOUBLE_EQ(from_mean[1], constraints_.value_constraints_mean_value());
    }

    TEST_F(InitialGuessTest, MeanGuessNeedsConstraints)
    {
        const DataConstraintManager<2> empty;
        // The mean guess is requested on an empty manager, which has no value to average.
        RegularGridFDMLaplacianMinimization<2> computer{grid_, empty};
        try
        {
            computer.use_constraint_value_preconditioning();
            ADD_FAILURE() << "mean of no constraint";
        }
        catch (const QuenmarException& exception)
        {
            // Compares the whole message, wording included.
            EXPECT_STREQ(exception.what(),
                         "Cannot compute mean value of the value constraints: no value "
                         "constraints are "
                         "present.");
        }
    }
}  // namespace orvel
