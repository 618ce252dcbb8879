// Fits a scalar function on a regular grid to the value constraints of a
// point-set file (.csv or .vtp) with one of the six finite-difference
// energies, writes the grid as a VTK image (.vti) and prints how well the
// function meets the constraints.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>

#include "examples/command_line.h"
#include "examples/output_files.h"
#include "platform/basic/logger.h"
#include "platform/basic/timer.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/regular_grid_scalar_function.h"
#include "platform/mesh/vtk_writer.h"
#include "scalar_function/data_constraint_manager.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"

namespace
{
    using namespace orvel;
    using Type = RegularGridScalarFunctionComputerType;

    constexpr std::array<std::pair<const char*, Type>, 6> energies{{
        {"FDM_laplacian_minimization", Type::FDM_laplacian_minimization},
        {"FDM_hessian_minimization", Type::FDM_hessian_minimization},
        {"FDM_curvature_minimization", Type::FDM_curvature_minimization},
        {"FDM_boundaryfree_laplacian_minimization", Type::FDM_boundaryfree_laplacian_minimization},
        {"FDM_boundaryfree_hessian_minimization", Type::FDM_boundaryfree_hessian_minimization},
        {"FDM_boundaryfree_curvature_minimization", Type::FDM_boundaryfree_curvature_minimization},
    }};

    Type energy_type(const std::string& name)
    {
        for (const auto& energy : energies)
        {
            if (name == energy.first)
            {
                return energy.second;
            }
        }
        std::string names;
        for (const auto& energy : energies)
        {
            absl::StrAppend(&names, "\n  ", energy.first);
        }
        throw std::invalid_argument{absl::StrCat("unknown energy \"", name, "\"; one of:", names)};
    }

    /// One number per axis from the numbers of an option that takes one (for
    /// every axis) or `dimension`.
    template <index_t dimension, typename Number>
    std::array<Number, dimension> per_axis(const std::vector<Number>& numbers)
    {
        std::array<Number, dimension> result;
        for (index_t axis = 0; axis < dimension; axis++)
        {
            result[axis] = numbers[numbers.size() == 1 ? 0 : axis];
        }
        return result;
    }

    /// Cells along a grid axis: as many as leave the vertex count within
    /// index_t.
    constexpr index_t max_axis_cells = NO_ID - 1;

    /// The grid the options ask for. What they leave open comes from the
    /// constraints' bounding box grown by a tenth of its largest side on every
    /// side: the origin at its lowest corner, square cells, and `default_cells`
    /// cells along its longest axis.
    template <index_t dimension>
    RegularGrid<dimension> grid_from_options(const CommandLine& options,
        const DataConstraintManager<dimension>& constraints, index_t default_cells)
    {
        std::array<double, dimension> low;
        std::array<double, dimension> high;
        low.fill(INFINITY);
        high.fill(-INFINITY);
        for (index_t c = 0; c < constraints.nb_value_constraints(); c++)
        {
            const auto& point = constraints.value_constraint_point(c);
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                low[axis] = std::min(low[axis], point.value(axis));
                high[axis] = std::max(high[axis], point.value(axis));
            }
        }
        double largest = 0;
        for (index_t axis = 0; axis < dimension; axis++)
        {
            largest = std::max(largest, high[axis] - low[axis]);
        }
        const auto margin = largest > 0 ? 0.1 * largest : 1.;
        for (index_t axis = 0; axis < dimension; axis++)
        {
            low[axis] -= margin;
            high[axis] += margin;
        }

        const Point<dimension> origin{options.has("origin")
                                          ? per_axis<dimension>(options.numbers(
                                                "origin", NumberRange::finite(), {1, dimension}))
                                          : low};
        std::array<double, dimension> span;
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            span[axis] = std::max(high[axis] - origin.value(axis), margin);
        }
        std::array<index_t, dimension> cells;
        std::array<double, dimension> lengths;
        if (options.has("grid"))
        {
            cells = per_axis<dimension>(
                options.whole_numbers("grid", 1, max_axis_cells, {1, dimension}));
        }
        if (options.has("cell"))
        {
            lengths = per_axis<dimension>(
                options.numbers("cell", NumberRange::positive(), {1, dimension}));
        }
        else
        {
            const auto longest = *std::max_element(span.begin(), span.end());
            for (index_t axis = 0; axis < dimension; axis++)
            {
                lengths[axis] = options.has("grid") ? span[axis] / cells[axis]
                                                    : longest / default_cells;
            }
        }
        if (!options.has("grid"))
        {
            for (index_t axis = 0; axis < dimension; axis++)
            {
                const auto count = std::ceil(span[axis] / lengths[axis] - 1e-9);
                if (!(count <= max_axis_cells))
                {
                    throw std::invalid_argument{absl::StrCat("--cell ",
                        options.value("cell", ""), " asks for ", count, " cells along axis ",
                        axis, ", more than the ", max_axis_cells, " a grid axis holds")};
                }
                cells[axis] = std::max<index_t>(1, static_cast<index_t>(count));
            }
        }
        return RegularGrid<dimension>{origin, cells, lengths};
    }

    /// The values of a function of the axis, for printing.
    template <index_t dimension, typename Function>
    std::vector<decltype(std::declval<Function>()(local_index_t{0}))> axis_values(
        const Function& function)
    {
        std::vector<decltype(function(local_index_t{0}))> values;
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            values.push_back(function(axis));
        }
        return values;
    }

    /// A figure as printed, or why it is not a number a double holds.
    std::string figure(double value)
    {
        if (!std::isfinite(value))
        {
            return "beyond the largest double";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", value);
        return text;
    }

    /// "max .., RMS .." of the residuals whose halves are given: each sum of
    /// squares is taken relative to the largest, so that it neither
    /// overflows nor underflows.
    std::string residual_figures(const std::vector<double>& half_residuals)
    {
        const auto largest = *std::max_element(half_residuals.begin(), half_residuals.end());
        double relative_squares = 0;
        for (const auto residual : half_residuals)
        {
            if (largest > 0)
            {
                relative_squares += (residual / largest) * (residual / largest);
            }
        }
        const auto half_rms =
            largest * std::sqrt(relative_squares / static_cast<double>(half_residuals.size()));
        return absl::StrCat("max ", figure(2 * largest), ", RMS ", figure(2 * half_rms));
    }

    template <index_t dimension>
    void fit(const CommandLine& options, const DataConstraintManager<dimension>& constraints,
        const std::string& input, const std::string& name)
    {
        const auto energy_name = options.value("energy", energies[0].first);
        const auto type = energy_type(energy_name);
        const auto grid =
            grid_from_options<dimension>(options, constraints, dimension == 2 ? 64 : 24);

        Timer timer;
        auto computer = create_scalar_function_computer<dimension>(type, grid, constraints);
        computer->use_constraint_value_preconditioning();
        const auto function = computer->compute_scalar_function(name);
        const auto seconds = timer.seconds();

        // Halves of the residuals, which cannot overflow as the residuals of
        // values near ±1.8e308 would.
        std::vector<double> half_residuals;
        for (index_t c = 0; c < constraints.nb_value_constraints(); c++)
        {
            const auto& point = constraints.value_constraint_point(c);
            if (!grid.cells(point).empty())
            {
                half_residuals.push_back(std::fabs(
                    0.5 * function.value(point) - 0.5 * constraints.value_constraint_value(c)));
            }
        }

        std::filesystem::path directory{options.value("output", "scalar_function_output")};
        std::vector<std::string> written;
        if (!options.has("no-output"))
        {
            OutputFiles files{directory};
            save_regular_grid_vti(grid, files.path(absl::StrCat(name, ".vti")));
            constraints.save_value_constraint_manager(files.path("constraints.vtp"));
            files.commit();
            written = files.names();
        }

        std::printf("Constraints: %u from %s (%uD)\n", constraints.nb_value_constraints(),
            input.c_str(), dimension);
        std::printf("Grid: %s cells, %u vertices, origin (%s), cell (%s)\n",
            absl::StrJoin(axis_values<dimension>([&](local_index_t axis) {
                return grid.nb_cells_in_direction(axis);
            }), " x ").c_str(),
            grid.nb_vertices(), grid.origin().string().c_str(),
            absl::StrJoin(axis_values<dimension>([&](local_index_t axis) {
                return grid.cell_length_in_direction(axis);
            }), " ").c_str());
        std::printf("Energy: %s\n", energy_name.c_str());
        std::printf("Solve time: %.3f s\n", seconds);
        if (!half_residuals.empty())
        {
            std::printf("Residual at the %zu constraints in the grid: %s\n", half_residuals.size(),
                residual_figures(half_residuals).c_str());
        }
        print_written_files(directory, written);
    }

    int run(int argc, char** argv)
    {
        const auto default_input = std::string{ORVEL_EXAMPLES_DATA_DIR} + "/constraints.csv";
        CommandLine options{
            "Fits a scalar function on a regular grid to the value constraints of a point-set\n"
            "file (.csv: columns x, y[, z], value, weight; or .vtp with the point data \"value\"\n"
            "and \"weight\") and writes the grid as a VTK image (.vti).",
            {{"input", "FILE", "constraints file (default: examples/data/constraints.csv,\n"
                               "                            48 samples of sin(x) cos(0.8 y) + 0.1 x "
                               "with weight 10)"},
                {"dimension", "2|3", "dimension of the points (default: 2 if the file reads as 2D)"},
                {"grid", "NX,NY[,NZ]",
                    absl::StrCat("cells per axis, whole numbers from 1 to ", max_axis_cells,
                        " (one number:\n"
                        "                            the same on every axis; the grid's vertex "
                        "count must fit 32 bits)")},
                {"origin", "X,Y[,Z]", "lowest grid corner (default: below the constraints)"},
                {"cell", "HX,HY[,HZ]", "cell lengths, above 0 (default: square, 64 along the "
                                       "longest side\n"
                                       "                            in 2D, 24 in 3D)"},
                {"energy", "NAME", "FDM_laplacian_minimization (default), FDM_hessian_..., "
                                   "FDM_curvature_...,\n"
                                   "                            FDM_boundaryfree_laplacian_..., "
                                   "FDM_boundaryfree_hessian_..., FDM_boundaryfree_curvature_..."},
                {"name", "NAME", "name of the scalar function and of its file NAME.vti, a "
                                 "plain file name\n"
                                 "                            (default scalar_function)"},
                output_option("scalar_function_output"),
                {"no-output", "", "write no file"},
                {"verbose", "", "print the library's messages"}}};
        if (!options.parse(argc, argv))
        {
            return 0;
        }
        // Read before any work; --grid, --origin and --cell, whose count
        // depends on the dimension, before the fit.
        const auto name = options.file_name("name", ".vti", "scalar_function");
        const auto dimension = options.value("dimension", "");
        if (dimension != "" && dimension != "2" && dimension != "3")
        {
            throw std::invalid_argument{
                absl::StrCat("--dimension must be 2 or 3, got ", dimension)};
        }
        Logger::set_level(options.has("verbose") ? Logger::Level::trace : Logger::Level::warn);
        VessariScalarFunction::initialize();

        const auto input = options.value("input", default_input);
        std::string error_2d;
        if (dimension != "3")
        {
            DataConstraintManager<2> constraints;
            try
            {
                constraints.load_value_constraints(input);
            }
            catch (const std::exception& exception)
            {
                if (dimension == "2")
                {
                    throw;
                }
                error_2d = exception.what();
            }
            if (error_2d.empty())
            {
                fit<2>(options, constraints, input, name);
                return 0;
            }
        }
        DataConstraintManager<3> constraints;
        try
        {
            constraints.load_value_constraints(input);
        }
        catch (const std::exception& exception)
        {
            if (error_2d.empty())
            {
                throw;
            }
            throw std::runtime_error{absl::StrCat("cannot read the constraints as 2D points (",
                error_2d, ") nor as 3D points (", exception.what(), ")")};
        }
        fit<3>(options, constraints, input, name);
        return 0;
    }
} // namespace

int main(int argc, char** argv)
{
    try
    {
        return run(argc, argv);
    }
    catch (const std::exception& exception)
    {
        std::cerr << "scalar_function_example: " << exception.what() << "\n";
        return 1;
    }
}
