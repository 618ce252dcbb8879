// Reads the files that the example tests wrote back with the platform's own
// readers (their directory comes in ORVEL_EXAMPLE_OUTPUT), and runs the
// scalar-function example with what its --help offers.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/mesh_quality.h"
#include "platform/mesh/point_set_input.h"
#include "platform/mesh/tetrahedral_mesh_input.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/fixtures/brep_fixtures.h"

namespace
{
    using namespace orvel;

    std::string output_file(const std::string& name)
    {
        const char* directory = std::getenv("ORVEL_EXAMPLE_OUTPUT");
        return std::string{directory == nullptr ? "." : directory} + "/" + name;
    }

    // The merged solid of the 3-cell cylinder fills the cylinder model: the
    // corner-edge splits change its tetrahedra but not its volume.
    TEST(ExampleOutput, FrameFieldSolidReadsBackWithTheModelVolume)
    {
        const auto solid = load_tetrahedral_solid(output_file("frame_field/frame_field.vtu"));
        const auto model = fixtures::create_cylinder({3, 2., Point3D{{-1., -1., -1.}}});
        const auto& block = *model.blocks().begin();
        EXPECT_GE(solid->nb_polyhedra(), block.mesh().nb_polyhedra());
        EXPECT_NEAR(solid_quality(*solid).volume, solid_quality(block.mesh()).volume, 1e-9);
    }

    TEST(ExampleOutput, IntegerPointsReadBack)
    {
        const auto points = load_point_set<3>(output_file("frame_field/points.vtp"));
        ASSERT_GT(points->nb_vertices(), 0u);
        for (index_t v = 0; v < points->nb_vertices(); v++)
        {
            EXPECT_LE(Vector3D{points->point(v)}.length(), std::sqrt(2.) + 1e-9);
        }
    }

    // The written constraints are the shipped ones, value for value.
    TEST(ExampleOutput, ConstraintsReadBackAsShipped)
    {
        VessariScalarFunction::initialize();
        DataConstraintManager<2> shipped;
        shipped.load_value_constraints(ORVEL_EXAMPLES_DATA_DIR "/constraints.csv");
        DataConstraintManager<2> written;
        written.load_value_constraints(output_file("scalar_function/scalar_function.constraints.vtp"));
        ASSERT_EQ(written.nb_value_constraints(), shipped.nb_value_constraints());
        for (index_t c = 0; c < shipped.nb_value_constraints(); c++)
        {
            EXPECT_EQ(written.value_constraint_point(c), shipped.value_constraint_point(c));
            EXPECT_EQ(written.value_constraint_value(c), shipped.value_constraint_value(c));
            EXPECT_EQ(written.value_constraint_weight(c), shipped.value_constraint_weight(c));
        }
    }

    /// What a command prints on its standard output.
    std::string command_output(const std::string& command)
    {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
        {
            ADD_FAILURE() << "cannot run " << command;
            return output;
        }
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        {
            output.append(buffer, read);
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
        return output;
    }

    // Every energy name that --help lists fits.
    TEST(ExampleOutput, EnergiesListedByHelpAreAccepted)
    {
        const std::string program{ORVEL_SCALAR_FUNCTION_EXAMPLE};
        std::istringstream help{command_output(program + " --help")};
        std::vector<std::string> names;
        for (std::string word; help >> word;)
        {
            if (word.rfind("FDM_", 0) == 0)
            {
                names.push_back(word);
            }
        }
        EXPECT_EQ(names.size(), 6u);
        for (const auto& name : names)
        {
            EXPECT_NE(command_output(program + " --grid 8 --no-output --energy " + name)
                          .find("Energy: " + name + "\n"),
                      std::string::npos)
                << name;
        }
    }
} // namespace
