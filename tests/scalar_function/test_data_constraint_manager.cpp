/*
 * Tests DataConstraintManager in 2D and 3D: adding, removing and editing value constraints, their
 * unweighted mean, moving, and saving and loading through csv and vtp point-set files. The typed
 * fixture shares the helpers: fill builds a known three-constraint manager, expect_same compares
 * managers exactly, and write_point_set writes files that lack required attributes. The failure
 * tests check the exact text of thrown and logged errors. They also check that a failed save or
 * load leaves both the manager and any file on disk as they were, with no stray file left in the
 * directory.
 */
#include <sys/stat.h>

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "attribute/variable_attribute.h"
#include "platform/basic/file_replacement.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/point_set_output.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/basic/failure_message.h"
#include "tests/basic/scratch_directory.h"
#include "tests/basic/unprivileged_user.h"
#include "tests/scalar_function/scalar_function_test_helpers.h"

namespace orvel
{
    namespace
    {
        using test::failure_message;
        using test::LogCapture;
        using Level = Logger::Level;

        /// Point whose coordinates are start, start + 1, ...
        template <index_t dimension>
        Point<dimension> ramp_point(double start)
        {
            // Offsets grow by one per axis. For example, ramp_point<3>(0.1) gives (0.1, 1.1, 2.1),
            // so points from different starts never coincide.
            Point<dimension> point;
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                point.set_value(axis, start + axis);
            }
            return point;
        }

        template <typename Dimension>
        class DataConstraintManagerTest : public ::testing::Test
        {
        protected:
            // Taken from the std::integral_constant chosen by the Dimensions list, so each test
            // runs once with 2 and once with 3.
            static constexpr index_t dimension = Dimension::value;

            // Every test needs this before saving or loading. The no_writer message below states
            // that the writers are missing until initialize() has run.
            void SetUp() override
            {
                // Registers the platform's point-set readers and writers.
                VessariScalarFunction::initialize();
            }

            // Builds a name unique to suite and test. For example, suite
            // "DataConstraintManagerTest/1", test "SaveAndLoadRoundTrip" and "csv" give TempDir +
            // "constraints_DataConstraintManagerTest_1_SaveAndLoadRoundTrip.csv". An argument such
            // as "novalue.vtp" still ends the name with the wanted extension.
            static std::string temporary_file(absl::string_view extension)
            {
                const auto* info =
                    ::testing::UnitTest::GetInstance()->current_test_info();
                // Typed suites are named "Suite/0": no directory separators.
                std::string suite{info->test_suite_name()};
                std::replace(suite.begin(), suite.end(), '/', '_');
                return absl::StrCat(::testing::TempDir(), "constraints_", suite, "_",
                                    info->name(), ".", extension);
            }

            /// Three constraints with values 1, 2, 6 and weights 10, 0, 1, at
            /// coordinates that do not print exactly.
            static void fill(DataConstraintManager<dimension>& manager)
            {
                // Values sum to 9, so the unweighted mean is 3. The weight of 10 here would pull a
                // weighted mean toward 1, which lets MeanValueIgnoresWeights tell the two apart.
                manager.add_value_constraint(ramp_point<dimension>(0.1), 1., 10.);
                // A coordinate of 1/3 has no short decimal form. Because expect_same compares with
                // exact equality, a text format must keep full precision for the round trip to
                // pass.
                manager.add_value_constraint(ramp_point<dimension>(1. / 3.), 2., 0.);
                manager.add_value_constraint(ramp_point<dimension>(-2.5e-7), 6., 1.);
            }

            static void expect_same(const DataConstraintManager<dimension>& actual,
                                    const DataConstraintManager<dimension>& expected)
            {
                // ASSERT_EQ returns only from this helper on a count mismatch, which keeps the
                // indexed reads below in range.
                ASSERT_EQ(actual.nb_value_constraints(), expected.nb_value_constraints());
                for (index_t i = 0; i < expected.nb_value_constraints(); i++)
                {
                    // Tags any failure inside the loop with the constraint index.
                    SCOPED_TRACE(i);
                    EXPECT_EQ(actual.value_constraint_point(i),
                              expected.value_constraint_point(i));
                    EXPECT_EQ(actual.value_constraint_value(i),
                              expected.value_constraint_value(i));
                    EXPECT_EQ(actual.value_constraint_weight(i),
                              expected.value_constraint_weight(i));
                }
            }

            /// Writes a point set of two points carrying only the named double
            /// attributes.
            static void write_point_set(const std::string& filename,
                                        const std::vector<std::string>& attributes)
            {
                // Two points, (1, 2[, 3]) and (2, 3[, 4]), carrying each named attribute with the
                // value 4. Leaving out "value" or "weight" makes a file that
                // load_value_constraints must reject.
                auto point_set = PointSet<dimension>::create();
                auto builder = PointSetBuilder<dimension>::create(*point_set);
                builder->create_point(ramp_point<dimension>(1.));
                builder->create_point(ramp_point<dimension>(2.));
                for (const auto& name : attributes)
                {
                    point_set->vertex_attribute_manager()
                        .template find_or_create_attribute<VariableAttribute, double>(
                            name, 4., AttributeProperties{true, false});
                }
                save_point_set<dimension>(*point_set, filename);
            }
        };
        using Dimensions = ::testing::Types<std::integral_constant<index_t, 2>,
                                            std::integral_constant<index_t, 3>>;
        // Instantiates every TYPED_TEST below for both dimensions.
        TYPED_TEST_SUITE(DataConstraintManagerTest, Dimensions);

        TYPED_TEST(DataConstraintManagerTest, AddReturnsConsecutiveIndices)
        {
            DataConstraintManager<TestFixture::dimension> manager;
            EXPECT_EQ(manager.nb_value_constraints(), 0u);
            for (index_t i = 0; i < 3; i++)
            {
                // Indices start at 0 and rise by one per add, and the count always equals the next
                // index.
                EXPECT_EQ(manager.add_value_constraint(
                              ramp_point<TestFixture::dimension>(i), i, 1.),
                          i);
                EXPECT_EQ(manager.nb_value_constraints(), i + 1);
            }
        }

        TYPED_TEST(DataConstraintManagerTest, RemoveShiftsLaterConstraints)
        {
            constexpr auto dimension = TestFixture::dimension;
            DataConstraintManager<dimension> manager;
            TestFixture::fill(manager);
            // Removing the first constraint moves the second and third down to 0 and 1 without
            // changing their order or data.
            manager.remove_value_constraint(0);
            ASSERT_EQ(manager.nb_value_constraints(), 2u);
            EXPECT_EQ(manager.value_constraint_point(0), ramp_point<dimension>(1. / 3.));
            EXPECT_EQ(manager.value_constraint_value(0), 2.);
            EXPECT_EQ(manager.value_constraint_weight(0), 0.);
            EXPECT_EQ(manager.value_constraint_point(1), ramp_point<dimension>(-2.5e-7));
            EXPECT_EQ(manager.value_constraint_value(1), 6.);
            EXPECT_EQ(manager.value_constraint_weight(1), 1.);
        }

        TYPED_TEST(DataConstraintManagerTest, MeanValueIgnoresWeights)
        {
            DataConstraintManager<TestFixture::dimension> manager;
            // The empty manager must throw. ADD_FAILURE is reached only if it returns, and the
            // catch checks the exact message.
            try
            {
                manager.value_constraints_mean_value();
                ADD_FAILURE() << "mean of no constraint";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_STREQ(exception.what(),
                             "Cannot compute mean value of the value constraints: no "
                             "value constraints "
                             "are present.");
            }
            TestFixture::fill(manager);
            // (1 + 2 + 6) / 3 = 3, although the weights are 10, 0 and 1.
            EXPECT_DOUBLE_EQ(manager.value_constraints_mean_value(), 3.);
            // A zero weight switches the fit off, not the mean.
            manager.change_value_constraint_weight(0, 0.);
            // The values become 1, 2 and 9, so the mean is 12 / 3 = 4. The count stays 3, which
            // shows that a zero weight keeps the constraint.
            manager.change_value_constraint_value(2, 9.);
            EXPECT_EQ(manager.nb_value_constraints(), 3u);
            EXPECT_EQ(manager.value_constraint_weight(0), 0.);
            EXPECT_DOUBLE_EQ(manager.value_constraints_mean_value(), 4.);
        }

        /// The mean of finite values is finite, though their sum may not be.
        TYPED_TEST(DataConstraintManagerTest, MeanOfValuesNearTheLargestDoubles)
        {
            DataConstraintManager<TestFixture::dimension> manager;
            TestFixture::fill(manager);
            for (index_t constraint = 0; constraint < 3; constraint++)
            {
                // Three times 1.5e308 exceeds the largest double, about 1.8e308. A finite mean of
                // 1.5e308 therefore needs a computation that never forms that sum.
                manager.change_value_constraint_value(constraint, 1.5e308);
            }
            EXPECT_DOUBLE_EQ(manager.value_constraints_mean_value(), 1.5e308);
            // Values 1.5e308, -1.5e308 and 1.5e308 give (1.5 - 1.5 + 1.5) / 3 e308 = 0.5e308.
            manager.change_value_constraint_value(1, -1.5e308);
            EXPECT_DOUBLE_EQ(manager.value_constraints_mean_value(), 0.5e308);
        }

        TYPED_TEST(DataConstraintManagerTest, MoveTakesTheConstraints)
        {
            DataConstraintManager<TestFixture::dimension> manager;
            TestFixture::fill(manager);
            DataConstraintManager<TestFixture::dimension> expected;
            TestFixture::fill(expected);
            // Only the moved-to manager is checked against an independently filled copy; the
            // moved-from one is not inspected.
            const DataConstraintManager<TestFixture::dimension> moved{std::move(manager)};
            TestFixture::expect_same(moved, expected);
        }

        TYPED_TEST(DataConstraintManagerTest, SaveAndLoadRoundTrip)
        {
            constexpr auto dimension = TestFixture::dimension;
            DataConstraintManager<dimension> saved;
            TestFixture::fill(saved);
            // Both formats must keep points, values and weights exactly.
            for (const auto* extension : {"vtp", "csv"})
            {
                SCOPED_TRACE(extension);
                const auto filename = TestFixture::temporary_file(extension);
                {
                    // The capture is scoped to this block, so the previous sink is back before
                    // loading. Exactly one info message is expected, for example
                    // "ValueConstraintManager2D saved in <filename>".
                    LogCapture log;
                    saved.save_value_constraint_manager(filename);
                    EXPECT_EQ(log.messages(Level::info),
                              std::vector<std::string>{
                                  absl::StrCat("ValueConstraintManager", dimension,
                                               "D saved in ", filename)});
                }
                // Loading replaces what the manager held.
                DataConstraintManager<dimension> loaded;
                // This extra constraint must be gone after loading. If loading appended instead,
                // expect_same would see 4 constraints instead of 3.
                loaded.add_value_constraint(ramp_point<dimension>(7.), 7., 7.);
                loaded.load_value_constraints(filename);
                TestFixture::expect_same(loaded, saved);
                // The loaded constraints stay editable.
                loaded.change_value_constraint_value(1, 5.);
                EXPECT_EQ(loaded.value_constraint_value(1), 5.);
                // After the three loaded constraints, the next index is 3.
                EXPECT_EQ(loaded.add_value_constraint(ramp_point<dimension>(0.), 1., 1.),
                          3u);
                std::remove(filename.c_str());
            }
        }

        TYPED_TEST(DataConstraintManagerTest, FailuresNameTheFileAndTheReason)
        {
            constexpr auto dimension = TestFixture::dimension;
            // Mode 0777 opens the scratch directory to every user, since the cases later run
            // inside run_unprivileged.
            const test::ScratchDirectory directory;
            ASSERT_EQ(::chmod(directory.path("").c_str(), 0777), 0);
            DataConstraintManager<dimension> saved;
            TestFixture::fill(saved);
            for (const auto* name : {"read_only.csv", "unreadable.csv"})
            {
                // Both files start as valid saves. Their modes are then set to read-only (0444)
                // and to no access (0), and a directory named folder.csv is added, so that each
                // failure kind has a target.
                saved.save_value_constraint_manager(directory.path(name));
            }
            ASSERT_EQ(::chmod(directory.path("read_only.csv").c_str(), 0444), 0);
            ASSERT_EQ(::chmod(directory.path("unreadable.csv").c_str(), 0), 0);
            ASSERT_EQ(::mkdir(directory.path("folder.csv").c_str(), 0777), 0);
            // The path argument is passed as "%" so the usual placeholder substitution fills it in
            // later.
            const auto no_writer = [&](const std::string& extension, const std::string& path)
            {
                return absl::StrCat(
                    "[Factory::create] Factory does not contain the requested key \"", extension,
                    "\": no ", dimension, "D point set writer for that extension of file \"", path,
                    "\" (known: csv, vtp; VessariScalarFunction::initialize() registers them "
                    "and must run before a save)");
            };
            // save picks save or load, name is relative to the scratch directory, and message is
            // the underlying cause with "%" standing for the full path.
            const struct
            {
                bool save;
                std::string name;
                /// "%" stands for the path.
                std::string message;
            } cases[] = {
                {true, "no_such_directory/c.csv",
                 "[CsvPointSetOutput::write] Cannot write file \"%\": No such file or directory"},
                {true, "folder.csv",
                 "[CsvPointSetOutput::write] Cannot write file \"%\": it is a directory, not a "
                 "regular file"},
                {true, "read_only.csv",
                 "[CsvPointSetOutput::write] Cannot write file \"%\": Permission denied"},
                {true, "c.unknown_extension", no_writer("unknown_extension", "%")},
                {true, "c.CSV", no_writer("CSV", "%")},
                {true, "c", no_writer("", "%")},
                {false, "missing.vtp",
                 "[VtpPointSetInput::read] Cannot open file \"%\": No such file or directory"},
                {false, "folder.csv",
                 "[CsvPointSetInput::read] Cannot read file \"%\": it is a directory, not a "
                 "regular file"},
                {false, "unreadable.csv",
                 "[CsvPointSetInput::read] Cannot open file \"%\": Permission denied"},
                {false, "c.unknown_extension",
                 absl::StrCat("[load_point_set] No ", dimension,
                              "D point set reader for the extension \"unknown_extension\" of "
                              "file \"%\" (known: csv, vtp)")},
            };
            // Snapshot of the read-only file, used to show that the refused save did not touch it.
            const auto before = directory.read("read_only.csv");
            test::run_unprivileged(
                [&]
                {
                    // Each case gets a fresh filled manager and its own log capture, so no case
                    // affects another.
                    for (const auto& c : cases)
                    {
                        SCOPED_TRACE(c.name);
                        const auto path = directory.path(c.name);
                        auto cause = c.message;
                        // Each message must contain exactly one "%". Without one, find returns
                        // npos and replace throws std::out_of_range.
                        cause.replace(cause.find('%'), 1, path);
                        DataConstraintManager<dimension> manager;
                        TestFixture::fill(manager);
                        LogCapture log;
                        if (c.save)
                        {
                            // A save failure wraps the cause in a "Cannot save
                            // ValueConstraintManager in file: <path>: " prefix, while the error
                            // log holds only the bare cause, once.
                            EXPECT_EQ(failure_message(
                                          [&] { manager.save_value_constraint_manager(path); }),
                                      "Cannot save ValueConstraintManager in file: " + path + ": " +
                                          cause);
                            EXPECT_EQ(log.messages(Level::error), std::vector<std::string>{cause});
                        }
                        else
                        {
                            // A load failure throws the cause itself, without a prefix.
                            EXPECT_EQ(
                                failure_message([&] { manager.load_value_constraints(path); }),
                                cause);
                        }
                        // Whatever failed, the manager still equals the three constraints from
                        // fill.
                        TestFixture::expect_same(manager, saved);
                    }
                });
            EXPECT_EQ(directory.read("read_only.csv"), before);
            // No failing save may leave a new file behind, such as c.CSV or c.
            EXPECT_EQ(directory.entries(),
                      (std::vector<std::string>{"folder.csv", "read_only.csv", "unreadable.csv"}));
        }

        TYPED_TEST(DataConstraintManagerTest, FailedSaveKeepsThePreviousFile)
        {
            constexpr auto dimension = TestFixture::dimension;
            const test::ScratchDirectory directory;
            DataConstraintManager<dimension> saved;
            TestFixture::fill(saved);
            for (const std::string extension : {"csv", "vtp"})
            {
                SCOPED_TRACE(extension);
                const auto path = directory.path("constraints." + extension);
                saved.save_value_constraint_manager(path);
                const auto before = directory.read("constraints." + extension);
                DataConstraintManager<dimension> other;
                other.add_value_constraint(ramp_point<dimension>(5.), 7., 1.);
                LogCapture log;
                // The disk fills up while the file is written.
                FileReplacement::inject_failure(FileReplacement::Step::write, ENOSPC);
                EXPECT_THROW(other.save_value_constraint_manager(path), QuenmarException);
                EXPECT_EQ(log.messages(Level::error),
                          std::vector<std::string>{absl::StrCat(
                              "[", extension == "csv" ? "Csv" : "Vtp",
                              "PointSetOutput::write] Cannot write file \"", path,
                              "\": No space left on device")});
                // The earlier file's contents survive byte for byte, and it still loads to the
                // saved constraints.
                EXPECT_EQ(directory.read("constraints." + extension), before);
                DataConstraintManager<dimension> loaded;
                loaded.load_value_constraints(path);
                TestFixture::expect_same(loaded, saved);
            }
            // Only the two saved files remain, so the failed writes left no extra entries.
            EXPECT_EQ(directory.entries(),
                      (std::vector<std::string>{"constraints.csv", "constraints.vtp"}));
        }

        TYPED_TEST(DataConstraintManagerTest, NameWithANulByteIsRefused)
        {
            constexpr auto dimension = TestFixture::dimension;
            const test::ScratchDirectory directory;
            directory.write("precious.txt", "not to be overwritten\n");
            const auto path = directory.path("precious.txt");
            // The length 5 is needed: built from the literal alone, the string would stop at the
            // NUL and be empty.
            const std::string nul_csv{"\0.csv", 5};
            DataConstraintManager<dimension> manager;
            TestFixture::fill(manager);
            // Shared tail of both refusals. The NUL shows up in messages as the four characters
            // \x00.
            const std::string refusal =
                "\" holds a NUL byte, which no file name can hold: "
                "the system would read only the part before it";
            LogCapture log;
            try
            {
                // Up to the NUL, this name is precious.txt. The extension after the NUL is csv,
                // which selects the csv writer named in the message.
                manager.save_value_constraint_manager(path + nul_csv);
                ADD_FAILURE() << "saved under a name with a NUL byte";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_EQ(std::string{exception.what()},
                          "Cannot save ValueConstraintManager in file: " + path +
                              "\\x00.csv: [CsvPointSetOutput::write] The file name \"" + path +
                              "\\x00.csv" + refusal);
            }
            EXPECT_EQ(log.messages(Level::error),
                      std::vector<std::string>{"[CsvPointSetOutput::write] The file name \"" +
                                               path + "\\x00.csv" + refusal});
            // The refused save neither overwrote precious.txt nor created any other file.
            EXPECT_EQ(directory.read("precious.txt"), "not to be overwritten\n");
            EXPECT_EQ(directory.entries(), std::vector<std::string>{"precious.txt"});

            // The part before the NUL names a file that would load.
            const auto good = directory.path("good.csv");
            // good.csv really exists and would load, so the refusal below comes from the NUL check
            // and not from a missing file.
            manager.save_value_constraint_manager(good);
            DataConstraintManager<dimension> loaded;
            try
            {
                loaded.load_value_constraints(good + nul_csv);
                ADD_FAILURE() << "loaded from a name with a NUL byte";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_EQ(std::string{exception.what()},
                          "[CsvPointSetInput::read] The file name \"" + good + "\\x00.csv" +
                              refusal);
            }
            // The refused load leaves the new manager empty.
            EXPECT_EQ(loaded.nb_value_constraints(), 0u);
        }

        TYPED_TEST(DataConstraintManagerTest, FailedLoadLeavesTheManagerUnchanged)
        {
            constexpr auto dimension = TestFixture::dimension;
            const auto no_value = TestFixture::temporary_file("novalue.vtp");
            const auto no_weight = TestFixture::temporary_file("noweight.csv");
            // One file has weight and another attribute but no value; the other has value but no
            // weight.
            TestFixture::write_point_set(no_value, {"weight", "other"});
            TestFixture::write_point_set(no_weight, {"value"});
            const struct
            {
                std::string filename;
                std::string message;
            } cases[] = {
                {no_value,
                 "[DataConstraintManager] Cannot load ConstraintValueManager: "
                 "PointSet has no attribute 'value'. File: \"" +
                     no_value + "\""},
                {no_weight,
                 "[DataConstraintManager] Cannot load ConstraintValueManager: "
                 "PointSet has no attribute 'weight'. File: \"" +
                     no_weight + "\""},
                // The reader's own failure passes through.
                {TestFixture::temporary_file("missing.vtp"), ""},
            };
            DataConstraintManager<dimension> expected;
            TestFixture::fill(expected);
            for (const auto& failure : cases)
            {
                SCOPED_TRACE(failure.filename);
                DataConstraintManager<dimension> manager;
                TestFixture::fill(manager);
                // The inner catch checks the text and then rethrows, so EXPECT_THROW still sees
                // the QuenmarException.
                EXPECT_THROW(
                    {
                        try
                        {
                            manager.load_value_constraints(failure.filename);
                        }
                        catch (const QuenmarException& exception)
                        {
                            if (!failure.message.empty())
                            {
                                EXPECT_EQ(std::string{exception.what()}, failure.message);
                            }
                            throw;
                        }
                    },
                    QuenmarException);
                // A failed load leaves the filled manager exactly as it was.
                TestFixture::expect_same(manager, expected);
                // The handles still refer to the manager's own point set.
                manager.change_value_constraint_weight(2, 3.);
                EXPECT_EQ(manager.value_constraint_weight(2), 3.);
                EXPECT_EQ(manager.add_value_constraint(ramp_point<dimension>(0.), 1., 1.),
                          3u);
                EXPECT_EQ(manager.value_constraint_value(3), 1.);
            }
            // missing.vtp was never created, so only the two written files need removing.
            std::remove(no_value.c_str());
            std::remove(no_weight.c_str());
        }
    }  // namespace
}  // namespace orvel
