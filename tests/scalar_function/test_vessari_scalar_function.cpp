/*
 * Checks how create_scalar_function_computer picks a computer class from a Type through
 * per-dimension factory registries that VessariScalarFunction::initialize fills. A failure is
 * expected as one summary exception, with the cause only in the error log, which
 * failed_creation_errors collects through a LogCapture. The fixture initialises the library before
 * each test. The first test instead needs a process where nothing has done so yet, and skips
 * otherwise. Other tests cover the enumerator-to-key mapping, refusal of out-of-range types,
 * constructor checks on constraint count and grid thickness, and that registering again only warns
 * and leaves six creators per dimension.
 */
#include <gtest/gtest.h>

#include <array>
#include <typeinfo>

#include "platform/basic/quenmar_exception.h"
#include "platform/basic/singleton.h"
#include "platform/mesh/regular_grid.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/regular_grid_fdm_minimization.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

namespace orvel
{
    namespace
    {
        using test::LogCapture;
        using Level = Logger::Level;
        using test::Type;

        // Builds a grid at the default origin with `cells` cells along every axis and 1 in every
        // length entry, so cells + 1 vertices per axis: unit_grid<2>(3) has 4 x 4 = 16 vertices.
        template <index_t dimension>
        RegularGrid<dimension> unit_grid(index_t cells)
        {
            std::array<index_t, dimension> numbers;
            numbers.fill(cells);
            std::array<double, dimension> lengths;
            lengths.fill(1.);
            return RegularGrid<dimension>{Point<dimension>{}, numbers, lengths};
        }

        /// Runs create_scalar_function_computer expecting its summary failure;
        /// returns the error messages logged meanwhile.
        template <index_t dimension>
        std::vector<std::string> failed_creation_errors(
            Type type, const RegularGrid<dimension>& grid,
            const DataConstraintManager<dimension>& constraints)
        {
            // The capture must outlive the call so that messages logged inside the registry lookup
            // or the constructor are recorded.
            LogCapture log;
            try
            {
                create_scalar_function_computer<dimension>(type, grid, constraints);
                // ADD_FAILURE is non-fatal, so the captured messages are still returned and
                // compared by the caller.
                ADD_FAILURE() << "creation succeeded";
            }
            catch (const QuenmarException& exception)
            {
                // Every cause ends in this one summary text; what went wrong is told only by the
                // logged error, which the callers compare.
                EXPECT_STREQ(exception.what(), "Cannot create Scalar Function computer.");
            }
            return log.messages(Level::error);
        }

        // Must run before anything initialises the library in this process;
        // skipped when the whole binary runs in one process after another test.
        TEST(VessariScalarFunctionRegistry, CreationBeforeInitializeFails)
        {
            // The library registers itself as a singleton keyed by its type; a non-null instance
            // means some earlier test already filled the registries, so the behaviour before
            // initialisation can no longer be observed.
            if (Singleton::instance(typeid(VessariScalarFunction)) != nullptr)
            {
                GTEST_SKIP() << "library already initialised in this process";
            }
            const auto grid = unit_grid<3>(3);
            const DataConstraintManager<3> constraints;
            // With no creator registered, even a valid type is reported as unknown.
            EXPECT_EQ(failed_creation_errors<3>(Type::FDM_laplacian_minimization, grid,
                                                constraints),
                      std::vector<std::string>{"Unknown scalar function computer type."});
            // Looking up the 3D registry must not create the 2D one: each dimension has its own
            // singleton.
            EXPECT_EQ(
                Singleton::instance(typeid(RegularGridScalarFunctionComputerFactory<2>)),
                nullptr);
            // The lookup created the 3D registry, empty.
            EXPECT_NE(
                Singleton::instance(typeid(RegularGridScalarFunctionComputerFactory<3>)),
                nullptr);
            // The registry exists but holds no creator, so the failure came from an empty registry
            // and not from a missing one.
            EXPECT_TRUE(
                RegularGridScalarFunctionComputerFactory<3>::list_creators().empty());
        }

        class VessariScalarFunctionTest : public ::testing::Test
        {
        protected:
            // Runs before every test, so each test can create computers whatever ran before it in
            // the process.
            void SetUp() override { VessariScalarFunction::initialize(); }
        };

        template <typename Case>
        class ComputerRegistryTest : public VessariScalarFunctionTest
        {
        };
        // Instantiates the test once per energy case, each case carrying a dimension and a Type.
        TYPED_TEST_SUITE(ComputerRegistryTest, test::AllEnergyCases,
                         test::EnergyCaseName);

        TYPED_TEST(ComputerRegistryTest, TypeCreatesItsOwnClass)
        {
            constexpr auto dimension = TypeParam::dimension;
            using Computer = RegularGridFDMMinimization<dimension, TypeParam::type>;
            // Checked at compile time: the class template's own key must be the Type it is
            // instantiated with.
            static_assert(Computer::impl_type_static() == TypeParam::type);
            const auto grid = unit_grid<dimension>(3);
            DataConstraintManager<dimension> constraints;
            // Enough rows for the boundary-free energies on 4^d vertices.
            for (index_t i = 0; i < 64; i++)
            {
                // 64 rows is 4^3, the vertex count of the 3D grid, and far more than the 16
                // vertices of the 2D one; every row uses the same point and numbers.
                constraints.add_value_constraint(Point<dimension>{}, 1., 1.);
            }
            const auto computer = create_scalar_function_computer<dimension>(
                TypeParam::type, grid, constraints);
            // dynamic_cast yields null unless the created object is a Computer or derives from
            // one.
            EXPECT_NE(dynamic_cast<Computer*>(computer.get()), nullptr);
            // Keys are not in registration order: no type yields its neighbour's class.
            EXPECT_EQ(dynamic_cast<RegularGridFDMCurvatureMinimization<dimension>*>(
                          computer.get()) != nullptr,
                      TypeParam::type == Type::FDM_curvature_minimization);
        }

        TEST_F(VessariScalarFunctionTest, EnumeratorValuesAreTheRegistryKeys)
        {
            // Registry keys are the enumerators' integer values, 0 to 5; mixing dimensions shows a
            // key does not depend on the dimension.
            EXPECT_EQ(static_cast<int>(
                          RegularGridFDMLaplacianMinimization<2>::impl_type_static()),
                      0);
            EXPECT_EQ(static_cast<int>(
                          RegularGridFDMHessianMinimization<2>::impl_type_static()),
                      1);
            EXPECT_EQ(static_cast<int>(
                          RegularGridFDMCurvatureMinimization<3>::impl_type_static()),
                      2);
            EXPECT_EQ(static_cast<int>(RegularGridFDMBoundaryFreeLaplacianMinimization<
                                       3>::impl_type_static()),
                      3);
            EXPECT_EQ(
                static_cast<int>(
                    RegularGridFDMBoundaryFreeHessianMinimization<2>::impl_type_static()),
                4);
            EXPECT_EQ(static_cast<int>(RegularGridFDMBoundaryFreeCurvatureMinimization<
                                       3>::impl_type_static()),
                      5);
        }

        TEST_F(VessariScalarFunctionTest, UnknownTypeIsRefused)
        {
            const auto grid = unit_grid<2>(3);
            const DataConstraintManager<2> constraints;
            // 6 is one past the last key and -1 is below the first; both must miss the registry
            // rather than reach a creator.
            for (const int value : {6, -1})
            {
                SCOPED_TRACE(value);
                EXPECT_EQ(
                    failed_creation_errors<2>(static_cast<Type>(value), grid,
                                              constraints),
                    std::vector<std::string>{"Unknown scalar function computer type."});
            }
        }

        TEST_F(VessariScalarFunctionTest, ConstructorFailureIsLoggedAndSummarised)
        {
            // 3 x 3 vertices, one interior vertex: the boundary-free Laplacian has
            // 2 derivative rows and needs 8 constraints to exceed 9 unknowns.
            const auto grid = unit_grid<2>(2);
            DataConstraintManager<2> constraints;
            // Seven constraints give 2 + 7 = 9 rows for 9 unknowns, which does not exceed them, so
            // the constructor refuses.
            for (index_t i = 0; i < 7; i++)
            {
                constraints.add_value_constraint(Point<2>{{0.5, 0.5}}, 1., 1.);
            }
            EXPECT_EQ(
                failed_creation_errors<2>(Type::FDM_boundaryfree_laplacian_minimization,
                                          grid, constraints),
                std::vector<std::string>{"[RegularGridFDMLaplacianMinimization::"
                                         "Initialization] There are not enough "
                                         "data and computation points, the scalar "
                                         "function computation cannot be "
                                         "achieved."});
            // The eighth constraint makes 10 rows over 9 unknowns, and the same creation now
            // succeeds.
            constraints.add_value_constraint(Point<2>{{0.5, 0.5}}, 1., 1.);
            EXPECT_NE(
                create_scalar_function_computer<2>(
                    Type::FDM_boundaryfree_laplacian_minimization, grid, constraints),
                nullptr);
        }

        TEST_F(VessariScalarFunctionTest, AllVertexEnergiesRefuseThinGrids)
        {
            // Two vertices along y: a centred second difference does not fit.
            const RegularGrid<3> grid{Point<3>{}, {4, 1, 3}, {1., 1., 1.}};
            // Only the grid message is expected for this single constraint, so the thickness check
            // is what refuses these types.
            DataConstraintManager<3> constraints;
            constraints.add_value_constraint(Point<3>{{0.5, 0.5, 0.5}}, 1., 1.);
            // Each of the three energies with derivatives at every vertex is expected to log the
            // same message, tag included.
            for (const auto type :
                 {Type::FDM_laplacian_minimization, Type::FDM_hessian_minimization,
                  Type::FDM_curvature_minimization})
            {
                SCOPED_TRACE(test::energy_name(type));
                EXPECT_EQ(
                    failed_creation_errors<3>(type, grid, constraints),
                    std::vector<std::string>{"[RegularGridFDMLaplacianMinimization::"
                                             "Initialization] The grid has 2 "
                                             "vertices along axis 1, derivatives at "
                                             "every vertex need at least 3 along "
                                             "every axis."});
            }
        }

        TEST_F(VessariScalarFunctionTest, SecondRegistrationKeepsTheFirstCreators)
        {
            // A fresh library object runs its initialisation again.
            auto* registered = Singleton::instance(typeid(VessariScalarFunction));
            // Swapping in a new instance makes initialize run its registrations again against the
            // existing registries.
            auto* fresh = new VessariScalarFunction;
            Singleton::set_instance(typeid(VessariScalarFunction), fresh);
            {
                LogCapture log;
                VessariScalarFunction::initialize();
                // Twelve warnings: six creators for each of the two dimensions, each refused as a
                // duplicate key.
                EXPECT_EQ(log.messages(Level::warn),
                          std::vector<std::string>(
                              12, "Factory: Trying to register twice the same key"));
            }
            // Restoring the registered instance before deleting the fresh one means the singleton
            // never points at freed memory.
            Singleton::set_instance(typeid(VessariScalarFunction), registered);
            delete fresh;
            // Six creators per dimension, in two separate registries.
            EXPECT_EQ(RegularGridScalarFunctionComputerFactory<2>::list_creators().size(),
                      6u);
            EXPECT_EQ(RegularGridScalarFunctionComputerFactory<3>::list_creators().size(),
                      6u);
        }

    }  // namespace
}  // namespace orvel
