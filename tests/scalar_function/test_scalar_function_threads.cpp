/*
 * Fits the same scattered values with the Laplacian and Hessian energies, once on one OpenMP
 * thread and again on 2, 3, 5 and 8, and checks that every vertex value matches exactly;
 * `fitted_values` sets the thread count, builds the computer through the factory, computes,
 * restores the count and copies the values out.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/mesh/regular_grid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

namespace orvel
{
    namespace
    {
        using test::Type;

        std::vector<double> fitted_values(Type type, const RegularGrid<3>& grid,
                                          const DataConstraintManager<3>& constraints,
                                          int nb_threads)
        {
            // Saved so that the thread count is restored after the fit and later fits or tests do
            // not keep running on `nb_threads`.
            const int previous = omp_get_max_threads();
            omp_set_num_threads(nb_threads);
            // The count is set before the computer is created, so building it and computing run on
            // the same number of threads.
            auto computer = create_scalar_function_computer<3>(type, grid, constraints);
            computer->use_constraint_value_preconditioning();
            const auto function = computer->compute_scalar_function("fit");
            omp_set_num_threads(previous);
            std::vector<double> values(grid.nb_vertices());
            for (index_t v = 0; v < grid.nb_vertices(); v++)
            {
                values[v] = function.value(v);
            }
            return values;
        }

        // The solver adds its sums in fixed blocks, in a fixed order: a fit
        // has the same bits on any number of threads. The 33^3 grid has
        // enough rows and columns for every pass of the solve to be shared.
        TEST(ScalarFunctionThreads, FitHasTheSameBitsOnAnyThreadCount)
        {
            VessariScalarFunction::initialize();
            const index_t cells = 32;
            const RegularGrid<3> grid{Point<3>{}, {{cells, cells, cells}},
                                      {{1. / cells, 1. / cells, 1. / cells}}};
            // Seed 0 makes the 3000 points the same on every run, so a failure can be repeated.
            std::mt19937 random{0};
            std::uniform_real_distribution<double> coordinate{0., 1.};
            DataConstraintManager<3> constraints;
            for (index_t i = 0; i < 3000; i++)
            {
                const Point<3> point{{coordinate(random), coordinate(random),
                                      coordinate(random)}};
                // Each target is the point's z plus a small sine of its x, with weight 10.
                constraints.add_value_constraint(
                    point, point.value(2) + 0.1 * std::sin(6. * point.value(0)), 10.);
            }
            for (const auto type :
                 {Type::FDM_laplacian_minimization, Type::FDM_hessian_minimization})
            {
                SCOPED_TRACE(test::energy_name(type));
                const auto expected = fitted_values(type, grid, constraints, 1);
                for (const int nb_threads : {2, 3, 5, 8})
                {
                    SCOPED_TRACE(nb_threads);
                    // `==` on the vectors compares every double exactly, with no tolerance, which
                    // is what makes this a test of identical bits.
                    EXPECT_TRUE(fitted_values(type, grid, constraints, nb_threads) == expected);
                }
            }
        }
    }  // namespace
}  // namespace orvel
