/*
 * Checks that fitting a scalar function on a regular grid survives extreme constraint values and
 * weights, using the linearity of the fit: the fit of the extreme data must equal `factor` times
 * the fit of ordinary data. Each ExtremeCase pairs two transforms of one base data set, and the
 * typed fixture turns data into constraints at fixed points, fits them on a fixed grid with
 * constraint-value preconditioning and reads back every vertex. A second test feeds data that no
 * scaling can carry and expects an exception whose message starts with the specific reason and
 * mentions a constraint.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/regular_grid_scalar_function.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

namespace orvel
{
    namespace
    {
        /// Values and weights of the constraints, in index order.
        struct Data
        {
            // One entry per point of points(), in the same order; constraints() reads index k of
            // both vectors for point k.
            std::vector<double> values;
            std::vector<double> weights;
        };

        /// Extreme data, and ordinary data whose fit times `factor` is the fit
        /// of the extreme data: the fit is linear in the values.
        struct ExtremeCase
        {
            std::string name;
            // Transform of the base data that produces the extreme input.
            std::function<Data(const Data&)> extreme;
            // Transform of the base data whose fit, times `factor`, is the expected fit of
            // `extreme`.
            std::function<Data(const Data&)> ordinary;
            double factor;
        };

        // Copies the data and replaces each value by value(index, old value), leaving the weights
        // as they are.
        Data with_values(const Data& data, const std::function<double(std::size_t, double)>& value)
        {
            auto result = data;
            for (std::size_t i = 0; i < result.values.size(); i++)
            {
                result.values[i] = value(i, data.values[i]);
            }
            return result;
        }

        // Copies the data and multiplies every weight by `factor`, leaving the values as they are.
        Data with_weights(const Data& data, double factor)
        {
            auto result = data;
            for (auto& weight : result.weights)
            {
                weight *= factor;
            }
            return result;
        }

        /// Only the last constraint's value, `value`; the others 0.
        std::function<Data(const Data&)> last_value(double value)
        {
            return [value](const Data& data) {
                // `data` is captured by reference, which holds because the inner lambda only runs
                // inside this with_values call. With 24 points, index 23 gets `value` and indices
                // 0 to 22 get 0.
                return with_values(data, [&](std::size_t i, double) {
                    return i + 1 == data.values.size() ? value : 0.;
                });
            };
        }

        std::function<Data(const Data&)> values_times(double factor)
        {
            return [factor](const Data& data) {
                return with_values(data, [factor](std::size_t, double v) { return v * factor; });
            };
        }

        // Used as the ordinary side when the extreme side scales every value by the same factor.
        const auto unchanged = [](const Data& data) { return data; };

        std::vector<ExtremeCase> extreme_cases()
        {
            const auto huge_and_tiny = [](const Data& data) {
                return with_values(data, [](std::size_t i, double v) {
                    // Even indices grow by 1e300 and odd ones shrink by 1e-300. The ordinary side,
                    // even_only, zeroes the odd values, so the expected fit is 1e300 times the fit
                    // of the even values alone.
                    return i % 2 == 0 ? v * 1e300 : v * 1e-300;
                });
            };
            const auto even_only = [](const Data& data) {
                return with_values(data, [](std::size_t i, double v) { return i % 2 == 0 ? v : 0.; });
            };
            // Each entry is {name, extreme, ordinary, factor}. For example, "one value 1e308" sets
            // the last value to 1e308 and the rest to 0, and expects 1e308 times the fit with the
            // last value 1 and the rest 0.
            return {
                {"one value 1e308", last_value(1e308), last_value(1.), 1e308},
                {"one value -1e308", last_value(-1e308), last_value(1.), -1e308},
                {"one value 1e306", last_value(1e306), last_value(1.), 1e306},
                {"one value 1e200", last_value(1e200), last_value(1.), 1e200},
                {"one value 1e-308", last_value(1e-308), last_value(1.), 1e-308},
                {"all values near 1e307", values_times(0x1p1020), unchanged, 0x1p1020},
                {"all values near -1e307", values_times(-0x1p1020), unchanged, -0x1p1020},
                {"all values near 1e-308", values_times(0x1p-1022), unchanged, 0x1p-1022},
                // The tiny values lie far below the rounding of the huge ones.
                {"values 1e300 and 1e-300", huge_and_tiny, even_only, 1e300},
                {"weights 1e200, values near 1e100",
                 [](const Data& data) { return with_weights(values_times(0x1p330)(data), 1e200); },
                 [](const Data& data) { return with_weights(data, 1e200); }, 0x1p330},
                // A weight's square overflows; all scaled alike, the fit is that
                // of weights 2^600 times smaller.
                {"weights 2^700", [](const Data& data) { return with_weights(data, 0x1p700); },
                 [](const Data& data) { return with_weights(data, 0x1p100); }, 1.},
            };
        }

        // Typed fixture: Case supplies the dimension and the energy type, and all helpers are
        // static so the tests call them through TestFixture.
        template <typename Case>
        class ExtremeValuesTest : public ::testing::Test
        {
        protected:
            static constexpr index_t dimension = Case::dimension;

            // Runs before every test, ahead of any computer creation in fit().
            void SetUp() override { VessariScalarFunction::initialize(); }

            // 2D gives 7 by 8 cells; 3D gives 4 by 5 by 6. Cell lengths are 0.25, 0.30 and 0.35
            // along successive axes, and each origin coordinate is shifted by -0.5 per axis index.
            static RegularGrid<dimension> grid()
            {
                std::array<double, dimension> origin;
                std::array<index_t, dimension> cells;
                std::array<double, dimension> lengths;
                for (index_t axis = 0; axis < dimension; axis++)
                {
                    origin[axis] = -0.5 * axis;
                    cells[axis] = dimension == 2 ? 7 + axis : 4 + axis;
                    lengths[axis] = 0.25 + 0.05 * axis;
                }
                return RegularGrid<dimension>{Point<dimension>{origin}, cells, lengths};
            }

            /// Points spread over the grid, values of a smooth function and
            /// weights from 1 to 4: every energy's system has full rank.
            static std::vector<Point<dimension>> points()
            {
                std::vector<Point<dimension>> result;
                // 24 points in 2D and 40 in 3D.
                for (index_t k = 0; k < (dimension == 2 ? 24 : 40); k++)
                {
                    std::array<double, dimension> coordinates;
                    for (index_t axis = 0; axis < dimension; axis++)
                    {
                        // Must equal cells times length of the same axis in grid(), so that every
                        // point lands inside that grid.
                        const auto span = (dimension == 2 ? 7 + axis : 4 + axis) *
                                          (0.25 + 0.05 * axis);
                        // t lies in [0, 1), so each coordinate sits between 2% and 98% of the axis
                        // extent. For k = 0 on axis 0 in 2D, t = 0.37, span = 1.75 and the
                        // coordinate is 0.3752 × 1.75 = 0.6566.
                        const auto t = std::fmod(0.37 * (k + 1) * (axis + 1) + 0.11 * axis, 1.);
                        coordinates[axis] = -0.5 * axis + (0.02 + 0.96 * t) * span;
                    }
                    result.emplace_back(coordinates);
                }
                return result;
            }

            static Data base_data()
            {
                Data data;
                const auto all = points();
                for (std::size_t k = 0; k < all.size(); k++)
                {
                    // Reads axes 0 and 1, which both exist for every case dimension.
                    data.values.push_back(std::sin(all[k].value(0)) + 0.5 * all[k].value(1));
                    // Weights cycle 1, 2, 3, 4 over k.
                    data.weights.push_back(1. + static_cast<double>(k % 4));
                }
                return data;
            }

            // Constraint k gets point k with values[k] and weights[k]; `data` must hold at least
            // points().size() entries.
            static DataConstraintManager<dimension> constraints(const Data& data)
            {
                DataConstraintManager<dimension> result;
                const auto all = points();
                for (std::size_t k = 0; k < all.size(); k++)
                {
                    result.add_value_constraint(all[k], data.values[k], data.weights[k]);
                }
                return result;
            }

            /// The fit at every vertex.
            static std::vector<double> fit(const RegularGrid<dimension>& on, const Data& data)
            {
                // A fresh manager per call, so successive fits share no constraint state.
                const auto manager = constraints(data);
                auto computer = create_scalar_function_computer<dimension>(Case::type, on, manager);
                // Starts the solve from the constraint-value guess instead of the default one.
                computer->use_constraint_value_preconditioning();
                const auto function = computer->compute_scalar_function("fit");
                std::vector<double> values;
                for (index_t vertex = 0; vertex < on.nb_vertices(); vertex++)
                {
                    values.push_back(function.value(vertex));
                }
                return values;
            }
        };

        using Cases = ::testing::Types<
            test::EnergyCase<2, test::Type::FDM_laplacian_minimization>,
            test::EnergyCase<2, test::Type::FDM_hessian_minimization>,
            test::EnergyCase<3, test::Type::FDM_laplacian_minimization>,
            test::EnergyCase<3, test::Type::FDM_boundaryfree_hessian_minimization>>;
        // Runs every test once per energy case listed above.
        TYPED_TEST_SUITE(ExtremeValuesTest, Cases, test::EnergyCaseName);

        TYPED_TEST(ExtremeValuesTest, FitIsTheScaledFitOfOrdinaryData)
        {
            const auto grid = TestFixture::grid();
            const auto base = TestFixture::base_data();
            for (const auto& test : extreme_cases())
            {
                SCOPED_TRACE(test.name);
                // Not wrapped in try: a failure on the ordinary data ends the test with an error
                // instead of being recorded per case.
                const auto expected = TestFixture::fit(grid, test.ordinary(base));
                std::vector<double> fitted;
                try
                {
                    fitted = TestFixture::fit(grid, test.extreme(base));
                }
                catch (const QuenmarException& exception)
                {
                    ADD_FAILURE() << exception.what();
                    continue;
                }
                // Largest absolute expected value, the scale of the tolerance below.
                double largest = 0.;
                for (const auto value : expected)
                {
                    largest = std::max(largest, std::fabs(value));
                }
                // The solve's tolerance is on the normal equations: 1e-6 of
                // the largest value; a subnormal result keeps its digits above
                // 2^-1074.
                const auto tolerance = 1e-6 * largest * std::fabs(test.factor) + 0x1p-1074;
                for (std::size_t vertex = 0; vertex < expected.size(); vertex++)
                {
                    // Stops the whole test at the first non-finite vertex, since comparing
                    // infinities or NaN would only flood the output.
                    ASSERT_TRUE(std::isfinite(fitted[vertex])) << "vertex " << vertex;
                    EXPECT_NEAR(fitted[vertex], test.factor * expected[vertex], tolerance)
                        << "vertex " << vertex;
                }
            }
        }

        /// What no scaling carries is refused: "Solving failed" and why,
        /// naming the constraint.
        TYPED_TEST(ExtremeValuesTest, WhatCannotBeCarriedIsRefusedWithTheReason)
        {
            const auto grid = TestFixture::grid();
            const auto base = TestFixture::base_data();
            // Prefix shared by both expected messages below.
            const std::string failed =
                "[RegularGridFDMLaplacianMinimization::solve] Solving failed: ";
            struct Case
            {
                std::string name;
                Data data;
                std::string reason;
            };
            auto heavy = base;
            // A single weight of 1e300 on constraint 3, against derivative rows of ordinary scale.
            heavy.weights[3] = 1e300;
            auto beyond = base;
            // Values at the largest doubles, alternating in sign: the fit
            // swings past them between the constraints.
            for (std::size_t k = 0; k < beyond.values.size(); k++)
            {
                beyond.values[k] = k % 2 == 0 ? 1.7e308 : -1.7e308;
            }
            // Each reason is the message prefix expected; only the first names the constraint
            // itself.
            const std::vector<Case> cases{
                {"weight 1e300 against the derivative rows", heavy,
                 failed + "constraint 3 at point "},
                {"a fit beyond the largest double", beyond, failed + "the solution at grid vertex "},
            };
            for (const auto& test : cases)
            {
                SCOPED_TRACE(test.name);
                try
                {
                    TestFixture::fit(grid, test.data);
                    // Reached only if fitting succeeded, which counts as a failure here.
                    ADD_FAILURE() << "fitted";
                }
                catch (const QuenmarException& exception)
                {
                    const std::string message = exception.what();
                    // rfind(reason, 0) == 0 means the message starts with the reason. The next
                    // check then requires that "constraint " appears somewhere, which for the
                    // second case must lie beyond the reason.
                    EXPECT_EQ(message.rfind(test.reason, 0), 0u) << message;
                    EXPECT_NE(message.find("constraint "), std::string::npos) << message;
                }
            }
        }
    }  // namespace
}  // namespace orvel
