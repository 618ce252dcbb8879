/*
 * Checks orvel::solve_least_squares against Eigen's LeastSquaresConjugateGradient run with the
 * same tolerance, iteration limit and guess. The solver updates x in place and returns a report
 * with converged, iterations, error and failure. Seeded helpers build sparse overdetermined
 * systems whose last column is empty, so every run sees the same data and iteration counts,
 * iterates and errors can be compared with Eigen's. Other tests cover identical bits across OpenMP
 * thread counts, refusal of mismatched or non-finite input naming the first bad place, systems
 * scaled by powers of two near the ends of the double range, and the wording of failure reports.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/IterativeLinearSolvers>

#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/quenmar_exception.h"
#include "tests/algebra/system_fixtures.h"
#include "tests/basic/openmp_threads.h"

namespace
{
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

    // A random overdetermined system with a few entries per row, one column
    // that no row references, and duplicated triplets (summed). The values are
    // all distinct, or multiples of 1/8 when `few_values`.
    Matrix random_matrix(int nb_rows, int nb_cols, unsigned seed, bool few_values = false)
    {
        // Fixed seed: the same seed always yields the same matrix, so the tests below can pin
        // exact iteration counts and bits.
        std::mt19937 random{seed};
        // Random columns stop at nb_cols - 2, and the leading entry's column row % (nb_cols - 1)
        // does too, so column nb_cols - 1 never receives an entry; with 80 columns only 0 to 78
        // are used.
        std::uniform_int_distribution<int> column{0, nb_cols - 2};
        std::uniform_real_distribution<double> real{-1., 1.};
        const auto value = [&]
        {
            const auto v = real(random);
            // With few_values, 8v is rounded to an integer and divided back, e.g. v = 0.3 gives
            // round(2.4) / 8 = 0.25, so only the 17 values -1, -7/8, ..., 1 can occur.
            return few_values ? std::round(8. * v) / 8. : v;
        };
        std::vector<Eigen::Triplet<double, int>> triplets;
        for (int row = 0; row < nb_rows; ++row)
        {
            // Each row gets an entry between 1 and 3 in a cycling column; when nb_rows is at least
            // nb_cols - 1, every column but the last gets at least one.
            triplets.emplace_back(row, row % (nb_cols - 1), 2. + value());
            for (int k = 0; k < 3; ++k)
            {
                // Three more entries per row in random columns; they may land on the same column
                // as each other or as the leading entry.
                triplets.emplace_back(row, column(random), value());
            }
        }
        Matrix matrix(nb_rows, nb_cols);
        // setFromTriplets sums triplets that share a row and column, which is how the duplicates
        // above become single entries.
        matrix.setFromTriplets(triplets.begin(), triplets.end());
        return matrix;
    }

    // Entries uniform in [-1, 1), reproducible from the seed.
    Eigen::VectorXd random_vector(Eigen::Index size, unsigned seed)
    {
        std::mt19937 random{seed};
        std::uniform_real_distribution<double> value{-1., 1.};
        Eigen::VectorXd vector(size);
        for (auto& entry : vector)
        {
            entry = value(random);
        }
        return vector;
    }

    // One parameterised system: its shape, whether to start from a random guess instead of zero,
    // and whether the matrix uses the few-values variant.
    struct Case
    {
        int nb_rows;
        int nb_cols;
        bool with_guess;
        bool few_values;
    };

    class SolveLeastSquares : public testing::TestWithParam<Case>
    {
    };

    TEST_P(SolveLeastSquares, follows_eigens_iteration_to_the_least_squares_solution)
    {
        const auto& test = GetParam();
        // Fixed seeds 7 and 11 give each Case the same matrix and right-hand side on every run.
        const auto matrix = random_matrix(test.nb_rows, test.nb_cols, 7, test.few_values);
        const auto rhs = random_vector(test.nb_rows, 11);
        Eigen::VectorXd guess = Eigen::VectorXd::Zero(test.nb_cols);
        if (test.with_guess)
        {
            guess = random_vector(test.nb_cols, 13);
        }
        const double tolerance = 1e-10;
        // The limit is ten times the column count, e.g. 800 for 80 columns.
        const auto max_iterations = static_cast<orvel::index_t>(10 * test.nb_cols);

        Eigen::LeastSquaresConjugateGradient<Matrix> eigen;
        eigen.setTolerance(tolerance);
        eigen.setMaxIterations(max_iterations);
        eigen.compute(matrix);
        // Eigen starts from the same guess as the solver below; the ASSERT stops the test if Eigen
        // itself did not converge, since the comparisons would then compare against an unfinished
        // iterate.
        const Eigen::VectorXd expected = eigen.solveWithGuess(rhs, guess);
        ASSERT_EQ(eigen.info(), Eigen::Success);

        Eigen::VectorXd x = guess;
        const auto report =
            orvel::solve_least_squares(matrix, rhs, x, {tolerance, max_iterations, "Test::solve"});
        EXPECT_TRUE(report.converged);
        EXPECT_LE(report.error, tolerance);
        // Iteration counts may differ by 2% of Eigen's count plus one, e.g. ±4 when Eigen needs
        // 150 iterations.
        EXPECT_NEAR(static_cast<double>(report.iterations), static_cast<double>(eigen.iterations()),
                    0.02 * static_cast<double>(eigen.iterations()) + 1.);
        // The two solutions must agree to 1e-7 of the norm of Eigen's solution.
        EXPECT_LT((x - expected).norm(), 1e-7 * expected.norm());

        const auto last = test.nb_cols - 1;
        // The dense check only runs for small systems: 300 × 80 = 24000 qualifies, while 40000 ×
        // 2000 and 80000 × 60 do not.
        if (test.nb_rows * test.nb_cols <= 100000)
        {
            // The least-squares optimum, dense and independent of both iterations.
            const Eigen::MatrixXd dense = Eigen::MatrixXd(matrix);
            const Eigen::VectorXd optimum = dense.colPivHouseholderQr().solve(rhs);
            // The empty last column makes the problem rank deficient, so the optimum's last entry
            // is not fixed by the data; only the first nb_cols - 1 entries are compared.
            EXPECT_LT((x.head(last) - optimum.head(last)).norm(), 1e-6 * optimum.norm());
        }
        // No row references the last column: it keeps the guess.
        EXPECT_EQ(x[last], guess[last]);

        // The same thread count gives the same bits.
        Eigen::VectorXd again = guess;
        // A second solve from the same guess with the same settings must reproduce x exactly, not
        // just to a tolerance.
        orvel::solve_least_squares(matrix, rhs, again, {tolerance, max_iterations, "Test::solve"});
        EXPECT_EQ(again, x);
    }

    // The larger systems run their passes on several threads.
    INSTANTIATE_TEST_SUITE_P(Systems, SolveLeastSquares,
                             testing::Values(Case{300, 80, false, false},
                                             Case{300, 80, true, false}, Case{300, 80, true, true},
                                             Case{40000, 2000, true, false},
                                             Case{40000, 2000, true, true},
                                             Case{80000, 60, true, true}));

    // Constraint rows that tie the two ends of a long chain: the iterates stay
    // Eigen's.
    TEST(SolveLeastSquaresEdges, chain_with_constraints_follows_eigens_iterates)
    {
        // The fixture's system with a right-hand side of seed 29, run for a fixed 40 iterations
        // instead of to convergence.
        const auto matrix = orvel::test::chain_with_constraints();
        const auto rhs = random_vector(matrix.rows(), 29);
        const orvel::index_t nb_iterations = 40;
        Eigen::LeastSquaresConjugateGradient<Matrix> eigen;
        eigen.setTolerance(1e-14);
        eigen.setMaxIterations(nb_iterations);
        eigen.compute(matrix);
        const Eigen::VectorXd expected = eigen.solve(rhs);
        // With tolerance 1e-14 Eigen stops on the limit; asserting NoConvergence makes sure both
        // solvers did exactly 40 steps, so the 40th iterates are compared.
        ASSERT_EQ(eigen.info(), Eigen::NoConvergence);
        Eigen::VectorXd x = Eigen::VectorXd::Zero(matrix.cols());
        const auto report =
            orvel::solve_least_squares(matrix, rhs, x, {1e-14, nb_iterations, "Test::solve"});
        EXPECT_EQ(report.iterations, nb_iterations);
        // The reported error must match Eigen's error() to within 1e-9.
        EXPECT_NEAR(report.error, eigen.error(), 1e-9);
        EXPECT_LT((x - expected).norm(), 1e-10 * expected.norm());
    }

    TEST(SolveLeastSquaresEdges, zero_normal_right_hand_side_gives_zero)
    {
        const auto matrix = random_matrix(50, 20, 3);
        Eigen::VectorXd x = random_vector(20, 5);
        // A zero right-hand side makes Aᵀb zero: the solver must report convergence after zero
        // iterations with zero error.
        const auto report = orvel::solve_least_squares(matrix, Eigen::VectorXd::Zero(50), x,
                                                       {1e-6, 100, "Test::solve"});
        EXPECT_TRUE(report.converged);
        EXPECT_EQ(report.iterations, 0u);
        EXPECT_EQ(report.error, 0.);
        // x started random, yet isZero(0.) demands every entry be exactly zero: here the guess is
        // replaced, not kept.
        EXPECT_TRUE(x.isZero(0.));
    }

    TEST(SolveLeastSquaresEdges, iteration_limit_reports_no_convergence_with_eigens_iterate)
    {
        const auto matrix = random_matrix(300, 80, 17);
        const auto rhs = random_vector(300, 19);
        Eigen::LeastSquaresConjugateGradient<Matrix> eigen;
        eigen.setTolerance(1e-12);
        // Three iterations at tolerance 1e-12 are not enough for Eigen, as the ASSERT confirms;
        // the solver must stop at the same point with the same iterate and error.
        eigen.setMaxIterations(3);
        eigen.compute(matrix);
        const Eigen::VectorXd expected = eigen.solve(rhs);
        ASSERT_EQ(eigen.info(), Eigen::NoConvergence);
        Eigen::VectorXd x = Eigen::VectorXd::Zero(80);
        const auto report = orvel::solve_least_squares(matrix, rhs, x, {1e-12, 3, "Test::solve"});
        EXPECT_FALSE(report.converged);
        EXPECT_EQ(report.iterations, 3u);
        EXPECT_NEAR(report.error, eigen.error(), 1e-9);
        EXPECT_LT((x - expected).norm(), 1e-10 * expected.norm());
        Eigen::VectorXd untouched = Eigen::VectorXd::Ones(80);
        const auto untouched_report =
            orvel::solve_least_squares(matrix, rhs, untouched, {1e-12, 0, "Test::solve"});
        EXPECT_FALSE(untouched_report.converged);
        EXPECT_EQ(untouched, Eigen::VectorXd::Ones(80));
    }

    TEST(SolveLeastSquaresEdges, mismatched_sizes_are_refused)
    {
        const auto matrix = random_matrix(30, 10, 23);
        Eigen::VectorXd x = Eigen::VectorXd::Zero(10);
        // A right-hand side of 29 entries for 30 rows is refused with a QuenmarException.
        EXPECT_THROW(orvel::solve_least_squares(matrix, Eigen::VectorXd::Zero(29), x,
                                                {1e-6, 10, "Test::solve"}),
                     orvel::QuenmarException);
        Eigen::VectorXd short_x = Eigen::VectorXd::Zero(9);
        // So is an x of 9 entries for 10 columns.
        EXPECT_THROW(orvel::solve_least_squares(matrix, Eigen::VectorXd::Zero(30), short_x,
                                                {1e-6, 10, "Test::solve"}),
                     orvel::QuenmarException);
    }

    // Every sum adds fixed blocks of terms in a fixed order: the iterates have
    // the same bits on any number of threads. The systems are large enough
    // for every pass to run on several threads.
    TEST(SolveLeastSquaresThreads, same_bits_on_any_thread_count)
    {
        struct System
        {
            const char* name;
            Matrix matrix;
        };
        const System systems[] = {
            {"chain", orvel::test::chain_with_constraints()},
            {"random", random_matrix(120000, 40000, 31)},
        };
        // The two systems run in turn, each named in failure traces.
        for (const auto& system : systems)
        {
            SCOPED_TRACE(system.name);
            const auto rhs = random_vector(system.matrix.rows(), 37);
            const auto guess = random_vector(system.matrix.cols(), 41);
            // 60 iterations at tolerance 1e-14, the same settings for every thread count.
            const orvel::LeastSquaresSettings settings{1e-14, 60, "Test::solve"};
            Eigen::VectorXd expected = guess;
            orvel::LeastSquaresReport expected_report{};
            {
                // The reference runs with one thread, inside its own block so that setting ends
                // before the loop.
                const orvel::test::OpenMPThreads threads{1};
                expected_report =
                    orvel::solve_least_squares(system.matrix, rhs, expected, settings);
            }
            for (const int count : {2, 3, 5, 8})
            {
                SCOPED_TRACE(count);
                const orvel::test::OpenMPThreads threads{count};
                // The dynamic-adjustment flag is read before the solve so the check below can
                // confirm the solve leaves it as found.
                const int dynamic = omp_get_dynamic();
                Eigen::VectorXd x = guess;
                const auto report = orvel::solve_least_squares(system.matrix, rhs, x, settings);
                // The caller's OpenMP settings are as it left them.
                EXPECT_EQ(omp_get_max_threads(), count);
                EXPECT_EQ(omp_get_dynamic(), dynamic);
                // Count, error and iterate must match the one-thread run exactly: plain == on
                // doubles and vectors, with no tolerance.
                EXPECT_EQ(report.iterations, expected_report.iterations);
                EXPECT_EQ(report.error, expected_report.error);
                EXPECT_TRUE(x == expected);
            }
        }
    }

    // In a right-hand side of many blocks, the first non-finite value is the
    // one reported, on any number of threads.
    TEST(SolveLeastSquaresThreads, first_non_finite_value_on_any_thread_count)
    {
        // 100000 rows, so the right-hand side is scanned in many blocks.
        const auto matrix = random_matrix(100000, 2000, 59);
        auto rhs = random_vector(100000, 61);
        rhs[70000] = std::numeric_limits<double>::infinity();
        // The NaN at row 9000 comes first by row although it is written after the infinity at
        // 70000; the expected message names it for every thread count.
        rhs[9000] = std::numeric_limits<double>::quiet_NaN();
        for (const int count : {1, 2, 3, 5, 8})
        {
            SCOPED_TRACE(count);
            const orvel::test::OpenMPThreads threads{count};
            Eigen::VectorXd x = Eigen::VectorXd::Zero(2000);
            try
            {
                orvel::solve_least_squares(matrix, rhs, x, {1e-10, 10, "Test::solve"});
                // Reaching here means no exception was thrown.
                ADD_FAILURE() << "solved";
            }
            catch (const orvel::QuenmarException& exception)
            {
                // The message carries the settings' context string in brackets, then the row and
                // the value as printed.
                EXPECT_STREQ(exception.what(),
                             "[Test::solve] The right-hand side at row 9000 is not finite (nan)");
            }
        }
    }

    // A NaN or an infinity is refused before any iteration, with the place of
    // the first one; x is left as it was.
    TEST(SolveLeastSquaresEdges, non_finite_data_is_refused_with_its_place)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // One bad input: which array, the index used for rhs and x, the value written, and the
        // exact message expected.
        struct Bad
        {
            const char* where;
            Eigen::Index index;
            double value;
            std::string message;
        };
        // Matrix cases also put a NaN at row 9 of column 3 and rhs cases a NaN one row later; the
        // messages still name the earlier place and its own value, including the sign of -inf.
        const Bad cases[] = {
            {"matrix", 0, nan,
             "[Test::solve] The matrix entry at row 5 and column 3 is not finite (nan)"},
            {"matrix", 0, -inf,
             "[Test::solve] The matrix entry at row 5 and column 3 is not finite (-inf)"},
            {"rhs", 7, inf, "[Test::solve] The right-hand side at row 7 is not finite (inf)"},
            {"x", 2, nan, "[Test::solve] The starting value of unknown 2 is not finite (nan)"},
        };
        for (const auto& bad : cases)
        {
            SCOPED_TRACE(bad.message);
            auto matrix = random_matrix(50, 20, 43);
            auto rhs = random_vector(50, 47);
            Eigen::VectorXd x = random_vector(20, 53);
            if (std::string{bad.where} == "matrix")
            {
                // coeffRef inserts the entry if absent, so the bad value is stored either way.
                matrix.coeffRef(5, 3) = bad.value;
                matrix.coeffRef(9, 3) = nan;
            }
            else if (std::string{bad.where} == "rhs")
            {
                rhs[bad.index] = bad.value;
                rhs[bad.index + 1] = nan;
            }
            else
            {
                x[bad.index] = bad.value;
            }
            const Eigen::VectorXd before = x;
            try
            {
                orvel::solve_least_squares(matrix, rhs, x, {1e-10, 1000, "Test::solve"});
                ADD_FAILURE() << "solved";
            }
            catch (const orvel::QuenmarException& exception)
            {
                EXPECT_EQ(exception.what(), bad.message);
            }
            // memcmp compares bytes, so an x holding a NaN still counts as unchanged, which == on
            // doubles would not.
            EXPECT_EQ(std::memcmp(x.data(), before.data(), sizeof(double) * 20), 0);
        }
    }

    // Scaling A and b by a power of 2 scales every product and sum exactly.
    // Near 2^500 the squared norms overflow and near 2^-400 they underflow;
    // the iteration scales them and keeps the same iterates.
    TEST(SolveLeastSquaresEdges, extreme_scales_give_the_same_iterates)
    {
        const auto matrix = random_matrix(3000, 400, 59);
        const auto rhs = random_vector(3000, 61);
        const orvel::LeastSquaresSettings settings{1e-12, 4000, "Test::solve"};
        Eigen::VectorXd expected = Eigen::VectorXd::Zero(400);
        // The unscaled run is the reference and must converge.
        const auto expected_report = orvel::solve_least_squares(matrix, rhs, expected, settings);
        ASSERT_TRUE(expected_report.converged);
        // 0x1p500 and 0x1p-400 are hex float literals for 2^500 and 2^-400.
        for (const double scale : {0x1p500, 0x1p-400})
        {
            SCOPED_TRACE(scale);
            // Multiplying by a power of two only changes exponents, so the scaled entries are
            // exact.
            const Matrix scaled_matrix = scale * matrix;
            const Eigen::VectorXd scaled_rhs = scale * rhs;
            Eigen::VectorXd x = Eigen::VectorXd::Zero(400);
            const auto report = orvel::solve_least_squares(scaled_matrix, scaled_rhs, x, settings);
            EXPECT_TRUE(report.converged);
            EXPECT_EQ(report.iterations, expected_report.iterations);
            // Scaling A and b alike leaves the solution unchanged, so the scaled runs must
            // reproduce the reference's count, error and iterate bit for bit.
            EXPECT_EQ(report.error, expected_report.error);
            EXPECT_TRUE(x == expected);
        }
    }

    // The solution is linear in b and homogeneous in A: a system scaled by
    // powers of 2 toward either end of the doubles gives the solution of the
    // ordinary one, scaled, though neither b, Aᵀb nor AᵀA would fit a double
    // as they are.
    struct Scale
    {
        // Exponents of the powers of two applied to the matrix and to the right-hand side.
        int matrix;
        int rhs;
    };

    class SolveLeastSquaresScaled : public testing::TestWithParam<Scale>
    {
    };

    TEST_P(SolveLeastSquaresScaled, gives_the_scaled_solution_of_the_ordinary_system)
    {
        const auto scale = GetParam();
        const auto matrix = random_matrix(300, 80, 7);
        Eigen::VectorXd rhs = random_vector(300, 11);
        const orvel::LeastSquaresSettings settings{1e-10, 800, "Test::solve"};
        // ldexp(1., e) is 2^e, e.g. 2^600 for Scale{600, 0}.
        const Matrix scaled_matrix = matrix * std::ldexp(1., scale.matrix);
        Eigen::VectorXd scaled_rhs = rhs;
        for (Eigen::Index i = 0; i < rhs.size(); ++i)
        {
            scaled_rhs[i] = std::ldexp(rhs[i], scale.rhs);
            // Below 2^-1022 the scaled value itself is rounded: the ordinary
            // system takes the value that is scaled.
            rhs[i] = std::ldexp(scaled_rhs[i], -scale.rhs);
        }
        Eigen::VectorXd expected = Eigen::VectorXd::Zero(80);
        // The ordinary system, with the right-hand side rounded back, gives the reference
        // solution.
        ASSERT_TRUE(orvel::solve_least_squares(matrix, rhs, expected, settings).converged);

        Eigen::VectorXd x = Eigen::VectorXd::Zero(80);
        const auto report = orvel::solve_least_squares(scaled_matrix, scaled_rhs, x, settings);
        // On failure the report's failure text is printed.
        ASSERT_TRUE(report.converged) << report.failure;
        EXPECT_TRUE(report.failure.empty());
        EXPECT_LE(report.error, 1e-10);
        // x = A⁺b, so scaling A by 2^m and b by 2^r scales x by 2^(r - m): Scale{600, 1020} gives
        // 2^420, Scale{-1000, -1020} gives 2^-20.
        const auto shift = scale.rhs - scale.matrix;
        for (Eigen::Index j = 0; j < 80; ++j)
        {
            // A subnormal solution keeps the digits above 2^-1074.
            EXPECT_NEAR(std::ldexp(x[j], -shift), expected[j],
                        1e-8 * expected.cwiseAbs().maxCoeff() + std::ldexp(1., -1074 - shift))
                << "unknown " << j;
            EXPECT_TRUE(std::isfinite(x[j]));
        }
    }

    // Near 1e308 and 1e-308 (2^±1020), and matrices whose squares overflow
    // or underflow, alone and together.
    INSTANTIATE_TEST_SUITE_P(Extremes, SolveLeastSquaresScaled,
                             testing::Values(Scale{0, 1020}, Scale{0, -1020}, Scale{0, 700},
                                             Scale{600, 0}, Scale{-600, 0}, Scale{600, 1020},
                                             Scale{-600, -1000}, Scale{-1000, -1020},
                                             Scale{1000, 1000}, Scale{0, -1060}));

    // Rows far apart are scaled together: the heavy row is met as a hard
    // constraint would be.
    TEST(SolveLeastSquaresEdges, a_row_far_above_the_others_is_solved)
    {
        auto matrix = random_matrix(50, 20, 67);
        auto rhs = random_vector(50, 71);
        Eigen::VectorXd x = Eigen::VectorXd::Zero(20);
        // Row 4's entry in column 2 and its right-hand side become 1e200, while the other entries
        // stay within a few units.
        matrix.coeffRef(4, 2) = 1e200;
        rhs[4] = 1e200;
        const auto report =
            orvel::solve_least_squares(matrix, rhs, x, {1e-10, 1000, "Test::solve"});
        ASSERT_TRUE(report.converged) << report.failure;
        // Row 4 is all but exact: 1e200 x_2 + (entries near 1) x = 1e200, to
        // the tolerance on the normal equations.
        EXPECT_NEAR(x[2], 1., 1e-8);
    }

    // What no scaling carries is refused, and the reason names the rows or
    // the unknown.
    TEST(SolveLeastSquaresEdges, what_cannot_be_carried_is_refused_with_the_reason)
    {
        // names("equation ") yields a callable that turns 4 into "equation 4".
        const auto names = [](const char* kind)
        { return [kind](Eigen::Index index) { return kind + std::to_string(index); }; };
        struct Case
        {
            std::string name;
            double entry;
            double rhs;
            std::string reason;
        };
        // The first case puts 1e300 in row 4 against entries near one elsewhere; the second asks
        // for x_2 = 1e250 / 1e-200 = 1e450, past the largest double. Each reason is matched only
        // as a prefix.
        const std::vector<Case> cases{
            {"rows too far apart", 1e300, 1., "equation 4 has an entry of 1e+300 and equation "},
            {"solution beyond a double", 1e-200, 1e250, "the solution at variable 2 is "},
        };
        for (const auto& test : cases)
        {
            SCOPED_TRACE(test.name);
            auto matrix = random_matrix(50, 20, 67, true);
            auto rhs = random_vector(50, 71);
            // Row 4 holds only column 2.
            for (Eigen::Index j = 0; j < 20; ++j)
            {
                if (matrix.coeff(4, j) != 0.)
                {
                    matrix.coeffRef(4, j) = 0.;
                }
            }
            // Column 2 is cleared outside row 4 the same way, so row 4 alone decides x_2.
            for (int row = 0; row < 50; ++row)
            {
                if (row != 4 && matrix.coeff(row, 2) != 0.)
                {
                    matrix.coeffRef(row, 2) = 0.;
                }
            }
            matrix.coeffRef(4, 2) = test.entry;
            rhs[4] = test.rhs;
            // Starting from all ones, x must stay exactly at the guess when the system is refused.
            const Eigen::VectorXd guess = Eigen::VectorXd::Ones(20);
            Eigen::VectorXd x = guess;
            orvel::LeastSquaresSettings settings{1e-10, 1000, "Test::solve"};
            // The describers set how rows and unknowns are named, which is why the reasons say
            // "equation" and "variable".
            settings.describe_row = names("equation ");
            settings.describe_unknown = names("variable ");
            const auto report = orvel::solve_least_squares(matrix, rhs, x, settings);
            EXPECT_FALSE(report.converged);
            // rfind from position 0 only matches at the start, so this checks the failure begins
            // with the reason.
            EXPECT_EQ(report.failure.rfind(test.reason, 0), 0u) << report.failure;
            EXPECT_EQ(x, guess);
        }
    }

    // The failure tells the iterations done and the residual reached against
    // the one asked.
    TEST(SolveLeastSquaresEdges, iteration_limit_tells_the_residual_reached)
    {
        const auto matrix = random_matrix(300, 80, 17);
        const auto rhs = random_vector(300, 19);
        Eigen::VectorXd x = Eigen::VectorXd::Zero(80);
        const auto report = orvel::solve_least_squares(matrix, rhs, x, {1e-12, 3, "Test::solve"});
        ASSERT_FALSE(report.converged);
        std::ostringstream expected;
        // The expected text embeds report.error through an ostringstream, so the failure must
        // print the residual the same way.
        expected << "after 3 iterations (the limit) the relative residual of the normal "
                    "equations is "
                 << report.error << ", above the tolerance 1e-12";
        EXPECT_EQ(report.failure, expected.str());
    }
}  // namespace
