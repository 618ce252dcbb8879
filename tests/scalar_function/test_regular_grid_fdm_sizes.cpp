#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/regular_grid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/regular_grid_fdm_minimization.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

// Systems too large for Eigen's int indices or for memory. The refusals come
// before any allocation, so these tests build grids of hundreds of millions of
// vertices without using their memory.

#if defined(__SANITIZE_ADDRESS__)
#define ORVEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace orvel
{
    namespace
    {
        using test::Type;

        /// The message of building the computer of that energy on a grid of
        /// `vertices` vertices along every axis with one constraint, or
        /// "built".
        template <index_t d, Type type>
        std::string construction_error(index_t vertices)
        {
            std::array<index_t, d> cells;
            cells.fill(vertices - 1);
            std::array<double, d> lengths;
            lengths.fill(1.);
            const RegularGrid<d> grid{Point<d>{}, cells, lengths};
            DataConstraintManager<d> constraints;
            constraints.add_value_constraint(Point<d>{}, 1., 1.);
            try
            {
                const RegularGridFDMMinimization<d, type> computer{grid, constraints};
                return "built";
            }
            catch (const QuenmarException& exception)
            {
                return exception.what();
            }
        }

        std::string too_large(const std::string& rows, const std::string& entries)
        {
            return "[RegularGridFDMLaplacianMinimization::Initialization] The system would "
                   "have " +
                   rows + " rows and " + entries +
                   " entries; at most 2147483647 rows and as many entries are supported.";
        }

        TEST(RegularGridFDMSizes, SystemsPastEigenIndicesAreRefusedBeforeAllocating)
        {
            struct Case
            {
                std::string name;
                std::string (*build)(index_t);
                index_t vertices;
                // nc + np nd and 2^d nc + np × entries per point, nc = 1.
                std::string rows;
                std::string entries;
            };
            const std::vector<Case> cases{
                // 21 entries per vertex pass 2^31 from 468³ on.
                {"Hessian 3D", construction_error<3, Type::FDM_hessian_minimization>, 468,
                 "615019393", "2152567880"},
                // 39 entries per vertex pass 2^31 from 381³ on.
                {"Curvature 3D", construction_error<3, Type::FDM_curvature_minimization>,
                 381, "718982434", "2156947307"},
                // Interior vertices only: 468³ of them.
                {"boundary-free Hessian 3D",
                 construction_error<3, Type::FDM_boundaryfree_hessian_minimization>, 470,
                 "615019393", "2152567880"},
                // The rows alone wrap around 32 bits here.
                {"Hessian 3D, 1000³", construction_error<3, Type::FDM_hessian_minimization>,
                 1000, "6000000001", "21000000008"},
                {"Laplacian 2D", construction_error<2, Type::FDM_laplacian_minimization>,
                 30000, "1800000001", "5400000004"},
            };
            for (const auto& test : cases)
            {
                SCOPED_TRACE(test.name);
                EXPECT_EQ(test.build(test.vertices), too_large(test.rows, test.entries));
            }
        }

        TEST(RegularGridFDMSizes, RegistryLogsTheSizeMessage)
        {
            VessariScalarFunction::initialize();
            const RegularGrid<3> grid{Point<3>{}, {467, 467, 467}, {1., 1., 1.}};
            DataConstraintManager<3> constraints;
            constraints.add_value_constraint(Point<3>{}, 1., 1.);
            test::LogCapture log;
            try
            {
                create_scalar_function_computer<3>(Type::FDM_hessian_minimization, grid,
                                                   constraints);
                ADD_FAILURE() << "built";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_STREQ(exception.what(), "Cannot create Scalar Function computer.");
            }
            EXPECT_EQ(log.messages(Logger::Level::error),
                      std::vector<std::string>{too_large("615019393", "2152567880")});
        }

        /// Address space the process holds now, in bytes.
        [[maybe_unused]] rlim_t mapped_bytes()
        {
            std::ifstream statm{"/proc/self/statm"};
            unsigned long long pages{0};
            statm >> pages;
            return static_cast<rlim_t>(pages) * 4096;
        }

        /// Lets the address space grow by `bytes` only (the soft limit: the
        /// hard one stays, so that the limit can be lifted); returns the
        /// limit before. Ends the process when the limit cannot be set.
        [[maybe_unused]] rlimit limit_address_space_growth(rlim_t bytes)
        {
            rlimit before{};
            getrlimit(RLIMIT_AS, &before);
            const rlimit little{mapped_bytes() + bytes, before.rlim_max};
            if (setrlimit(RLIMIT_AS, &little) != 0)
            {
                std::fputs("setrlimit failed", stderr);
                std::exit(2);
            }
            return before;
        }

        TEST(RegularGridFDMSizesDeathTest, OutOfMemoryTellsWhatWasNeeded)
        {
#ifdef ORVEL_TEST_ADDRESS_SANITIZER
            GTEST_SKIP() << "the address sanitizer reserves more address space than the "
                            "limit allows";
#else
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            // In a child whose address space may grow by 256 MiB only, each
            // refused before the constructor allocates anything, rather than
            // at the first computation or by the kernel: 467³ vertices fit
            // Eigen's indices with the Hessian's 21 entries per vertex, but
            // not memory (the 37 GiB are never taken); 12001² need 17 GB to
            // build; 1200² would build a computer of 178 MB, but its
            // computation needs 462 MB.
            const auto build_with_little_memory = []
            {
                limit_address_space_growth(rlim_t{256} << 20);
                std::fprintf(
                    stderr, "%s\n%s\n%s\n",
                    construction_error<3, Type::FDM_hessian_minimization>(467).c_str(),
                    construction_error<2, Type::FDM_laplacian_minimization>(12001).c_str(),
                    construction_error<2, Type::FDM_laplacian_minimization>(1200).c_str());
                std::exit(0);
            };
            // Building: rows + columns doubles, columns + 1 ints and 16-byte
            // triplets.
            EXPECT_EXIT(build_with_little_memory(), ::testing::ExitedWithCode(0),
                        "\\[RegularGridFDMLaplacianMinimization::Initialization\\] Not "
                        "enough memory for a system of 611085379 rows, 101847563 columns "
                        "and 2138798831 entries: building the computer needs 40331635088 "
                        "bytes \\(37\\.56 GiB\\)\\.\n"
                        "\\[RegularGridFDMLaplacianMinimization::Initialization\\] Not "
                        "enough memory for a system of 288048003 rows, 144024001 columns and "
                        "864144010 entries: building the computer needs 17858976200 bytes "
                        "\\(16\\.63 GiB\\)\\.\n"
                        "\\[RegularGridFDMLaplacianMinimization::Initialization\\] Not "
                        "enough memory for a system of 2880001 rows, 1440000 columns and "
                        "8640004 entries: computing the scalar function needs 462240308 "
                        "bytes \\(0\\.43 GiB\\)\\.\n");
#endif
        }

        TEST(RegularGridFDMSizesDeathTest, ComputingWithoutEnoughMemoryIsRefusedFirst)
        {
#ifdef ORVEL_TEST_ADDRESS_SANITIZER
            GTEST_SKIP() << "the address sanitizer reserves more address space than the "
                            "limit allows";
#else
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            // 60³ vertices: the computer (its triplets reserved) is built
            // freely; the computation, which needs about 60 MiB more, then
            // gets 32 MiB only, and once the limit is lifted the same
            // computer computes. Equal values and their mean as the guess:
            // the solve converges at once.
            const auto compute_with_little_memory = []
            {
                const RegularGrid<3> grid{Point<3>{}, {59, 59, 59}, {1., 1., 1.}};
                DataConstraintManager<3> constraints;
                constraints.add_value_constraint(Point<3>{{10.5, 20.5, 30.5}}, 1., 1.);
                constraints.add_value_constraint(Point<3>{{40.5, 30.5, 20.5}}, 1., 1.);
                RegularGridFDMMinimization<3, Type::FDM_laplacian_minimization> computer{
                    grid, constraints};
                computer.use_constraint_value_preconditioning();
                const auto before = limit_address_space_growth(rlim_t{32} << 20);
                std::string refusal{"computed with little memory"};
                try
                {
                    computer.compute_scalar_function("first");
                }
                catch (const QuenmarException& exception)
                {
                    refusal = exception.what();
                }
                setrlimit(RLIMIT_AS, &before);
                const auto function = computer.compute_scalar_function("second");
                std::fprintf(stderr, "%s\nthen computed: %g\n", refusal.c_str(), function.value(0));
                std::exit(0);
            };
            // The peak is the forming of AᵀA: A twice (by columns and by
            // rows), AᵀA (at most 13 entries a column for the Laplacian's
            // stencils, and 64 a constraint), the guesses and the system's
            // vectors.
            EXPECT_EXIT(compute_with_little_memory(), ::testing::ExitedWithCode(0),
                        "\\[RegularGridFDMLaplacianMinimization::compute_scalar_function\\] "
                        "Not enough memory for a system of 648002 rows, 216000 columns and "
                        "1944016 entries: computing the scalar function needs 97849952 "
                        "bytes \\(0\\.09 GiB\\)\\.\nthen computed: 1\n");
#endif
        }
    }  // namespace
}  // namespace orvel
