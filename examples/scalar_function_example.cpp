// Fits a scalar function on a regular grid to the value constraints of a
// point-set file (.csv or .vtp) with one of the six finite-difference
// energies, writes the grid as a VTK image (.vti) and prints how well the
// function meets the constraints.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_format.h>
#include <absl/strings/str_join.h>
#include <absl/types/optional.h>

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

    /// An energy the fit may minimise, and the library's estimate of the
    /// fit's peak memory per grid vertex in 2D and 3D (the system, AᵀA at
    /// 1 + 4 nd entries a column for nd derivatives, and the solver's
    /// vectors), rounded up.
    struct Energy
    {
        const char* name;
        Type type;
        std::array<double, 2> bytes_per_vertex;
    };

    constexpr std::array<Energy, 6> energies{{
        {"FDM_laplacian_minimization", Type::FDM_laplacian_minimization, {330, 470}},
        {"FDM_hessian_minimization", Type::FDM_hessian_minimization, {490, 990}},
        {"FDM_curvature_minimization", Type::FDM_curvature_minimization, {600, 1850}},
        {"FDM_boundaryfree_laplacian_minimization", Type::FDM_boundaryfree_laplacian_minimization,
            {330, 470}},
        {"FDM_boundaryfree_hessian_minimization", Type::FDM_boundaryfree_hessian_minimization,
            {490, 990}},
        {"FDM_boundaryfree_curvature_minimization",
            Type::FDM_boundaryfree_curvature_minimization, {600, 1850}},
    }};

    /// The names of the energies, each on a line of its own after `indent`.
    std::string energy_names(absl::string_view indent)
    {
        std::string names;
        for (const auto& energy : energies)
        {
            absl::StrAppend(&names, "\n", indent, energy.name);
        }
        return names;
    }

    const Energy& energy_option(const CommandLine& options)
    {
        const auto name = options.value("energy", energies[0].name);
        for (const auto& energy : energies)
        {
            if (name == energy.name)
            {
                return energy;
            }
        }
        throw std::invalid_argument{
            absl::StrCat("--energy must be one of", energy_names("  "), "\ngot \"", name, "\"")};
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

    /// The per-axis options as given, read before the input: one number for
    /// every axis or one an axis; empty when absent.
    struct GridOptions
    {
        std::vector<index_t> cells;
        std::vector<double> origin;
        std::vector<double> lengths;
    };

    /// Reads the per-axis options. `dimension` is 2 or 3 when --dimension
    /// gave it, else 0; an option of 2 or 3 numbers fixes it.
    GridOptions read_grid_options(const CommandLine& options, index_t& dimension)
    {
        const std::vector<std::size_t> counts =
            dimension == 0 ? std::vector<std::size_t>{1, 2, 3}
                           : std::vector<std::size_t>{1, dimension};
        std::string fixed_by = "--dimension";
        const auto fix = [&](const char* name, std::size_t count)
        {
            if (count == 1)
            {
                return;
            }
            if (dimension != 0 && count != dimension)
            {
                throw std::invalid_argument{absl::StrCat("--", name, " gives ", count,
                    " numbers, for ", count, "D points, and ", fixed_by, " ", dimension,
                    " for ", dimension, "D points")};
            }
            dimension = static_cast<index_t>(count);
            fixed_by = absl::StrCat("--", name);
        };
        GridOptions result;
        if (options.has("grid"))
        {
            result.cells = options.whole_numbers("grid", 1, max_axis_cells, counts);
            fix("grid", result.cells.size());
        }
        if (options.has("origin"))
        {
            result.origin = options.numbers("origin", NumberRange::finite(), counts);
            fix("origin", result.origin.size());
        }
        if (options.has("cell"))
        {
            result.lengths = options.numbers("cell", NumberRange::positive(), counts);
            fix("cell", result.lengths.size());
        }
        return result;
    }

    /// Refuses a grid of `cells` that option `name` asks for, before anything
    /// is allocated for it: its vertex count must fit 32-bit vertex ids, and
    /// the fit the memory available.
    template <index_t dimension, typename Number>
    void check_grid_size(const CommandLine& options, const char* name,
        const std::array<Number, dimension>& cells, const Energy& energy)
    {
        double vertices = 1;
        std::vector<std::string> counts;
        for (const auto count : cells)
        {
            vertices *= static_cast<double>(count) + 1;
            counts.push_back(absl::StrFormat("%.15g", static_cast<double>(count) + 1));
        }
        // A vertex count of NO_ID or more leaves no id for "no vertex".
        if (!(vertices < NO_ID))
        {
            throw std::invalid_argument{absl::StrCat("--", name, " ", options.value(name, ""),
                " asks for ", absl::StrJoin(counts, " x "), " = ",
                absl::StrFormat("%.15g", vertices), " grid vertices, more than the ", NO_ID - 1,
                " that 32-bit vertex ids number")};
        }
        check_memory(options, name, static_cast<std::uint64_t>(vertices), "grid vertices",
            absl::StrCat("fit with ", energy.name), energy.bytes_per_vertex[dimension - 2],
            "a vertex");
    }

    /// The checks of check_grid_size on the cells of --grid, as far as they go
    /// before the input is read: a dimension still open is taken as 2, the
    /// smaller grid.
    void check_grid_option(const CommandLine& options, const GridOptions& grid,
        index_t dimension, const Energy& energy)
    {
        if (grid.cells.empty())
        {
            return;
        }
        if (dimension == 3)
        {
            check_grid_size<3>(options, "grid", per_axis<3>(grid.cells), energy);
            return;
        }
        check_grid_size<2>(options, "grid", per_axis<2>(grid.cells), energy);
    }

    /// The grid the options ask for, checked by check_grid_size. What they
    /// leave open comes from the constraints' bounding box grown by a tenth of
    /// its largest side on every side: the origin at its lowest corner, square
    /// cells, and `default_cells` cells along its longest axis.
    template <index_t dimension>
    RegularGrid<dimension> grid_from_options(const CommandLine& options,
        const GridOptions& grid, const DataConstraintManager<dimension>& constraints,
        const Energy& energy, index_t default_cells)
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

        const Point<dimension> origin{
            grid.origin.empty() ? low : per_axis<dimension>(grid.origin)};
        std::array<double, dimension> span;
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            span[axis] = std::max(high[axis] - origin.value(axis), margin);
        }
        std::array<double, dimension> lengths;
        if (!grid.lengths.empty())
        {
            lengths = per_axis<dimension>(grid.lengths);
        }
        const auto longest = *std::max_element(span.begin(), span.end());
        // Cell counts as doubles, so that a count past index_t is refused,
        // not wrapped.
        std::array<double, dimension> counts;
        for (index_t axis = 0; axis < dimension; axis++)
        {
            if (!grid.cells.empty())
            {
                counts[axis] = per_axis<dimension>(grid.cells)[axis];
                if (grid.lengths.empty())
                {
                    lengths[axis] = span[axis] / counts[axis];
                }
                continue;
            }
            if (grid.lengths.empty())
            {
                lengths[axis] = longest / default_cells;
            }
            counts[axis] = std::max(1., std::ceil(span[axis] / lengths[axis] - 1e-9));
        }
        // Without --grid the counts come from --cell; the default ones, at
        // most default_cells an axis, always pass.
        check_grid_size<dimension>(options, grid.cells.empty() ? "cell" : "grid", counts, energy);
        std::array<index_t, dimension> cells;
        for (index_t axis = 0; axis < dimension; axis++)
        {
            cells[axis] = static_cast<index_t>(counts[axis]);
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

    /// The files of a run: the grid, then the constraints it fits.
    std::vector<std::string> output_names(const std::string& name)
    {
        return {absl::StrCat(name, ".vti"), absl::StrCat(name, ".constraints.vtp")};
    }

    /// `files` is null with --no-output.
    template <index_t dimension>
    void fit(const CommandLine& options, const GridOptions& grid_options, const Energy& energy,
        const DataConstraintManager<dimension>& constraints, const std::string& input,
        const std::string& name, OutputFiles* files)
    {
        const auto grid = grid_from_options<dimension>(
            options, grid_options, constraints, energy, dimension == 2 ? 64 : 24);

        Timer timer;
        auto computer =
            create_scalar_function_computer<dimension>(energy.type, grid, constraints);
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

        std::vector<std::string> written;
        if (files != nullptr)
        {
            const auto names = output_names(name);
            files->write(names[0], [&](const std::string& path) {
                save_regular_grid_vti(grid, path);
            });
            files->write(names[1], [&](const std::string& path) {
                constraints.save_value_constraint_manager(path);
            });
            files->commit();
            written = files->names();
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
        std::printf("Energy: %s\n", energy.name);
        std::printf("Solve time: %.3f s\n", seconds);
        if (!half_residuals.empty())
        {
            std::printf("Residual at the %zu constraints in the grid: %s\n", half_residuals.size(),
                residual_figures(half_residuals).c_str());
        }
        if (files != nullptr)
        {
            print_written_files(files->directory(), written);
        }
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
                {"dimension", "2|3", "dimension of the points (default: that of --grid, --origin or\n"
                                     "                            --cell given with 2 or 3 "
                                     "numbers, else 2 if the file reads\n"
                                     "                            as 2D)"},
                {"grid", "NX,NY[,NZ]",
                    absl::StrCat("cells per axis, whole numbers from 1 to ", max_axis_cells,
                        " (one number:\n"
                        "                            the same on every axis; the grid's vertex "
                        "count must fit 32 bits)")},
                {"origin", "X,Y[,Z]", "lowest grid corner (default: below the constraints)"},
                {"cell", "HX,HY[,HZ]", "cell lengths, above 0 (default: square, 64 along the "
                                       "longest side\n"
                                       "                            in 2D, 24 in 3D)"},
                {"energy", "NAME", absl::StrCat("the energy minimised, one of (the first by "
                                                "default):", energy_names(std::string(30, ' ')))},
                {"name", "NAME", "name of the scalar function and of its files NAME.vti and\n"
                                 "                            NAME.constraints.vtp, a plain file "
                                 "name (default scalar_function)"},
                output_option("scalar_function_output"),
                {"no-output", "", "write no file"},
                {"verbose", "", "print the library's messages"}}};
        if (!options.parse(argc, argv))
        {
            return 0;
        }
        // Every option is read before the input, whatever its size; what
        // depends on the dimension as far as the options fix it, the rest
        // once the input is read, before the grid takes any memory.
        const auto name = options.file_name("name", ".constraints.vtp", "scalar_function");
        const auto dimension_text = options.value("dimension", "");
        if (dimension_text != "" && dimension_text != "2" && dimension_text != "3")
        {
            throw std::invalid_argument{
                absl::StrCat("--dimension must be 2 or 3, got ", dimension_text)};
        }
        index_t dimension = dimension_text.empty() ? 0 : index_t(dimension_text[0] - '0');
        const auto& energy = energy_option(options);
        const auto grid = read_grid_options(options, dimension);
        check_grid_option(options, grid, dimension, energy);
        // The folder is checked before the constraints are read.
        absl::optional<OutputFiles> files;
        if (!options.has("no-output"))
        {
            files.emplace(options.value("output", "scalar_function_output"), output_names(name));
        }
        OutputFiles* const output = files ? &*files : nullptr;
        Logger::set_level(options.has("verbose") ? Logger::Level::trace : Logger::Level::warn);
        VessariScalarFunction::initialize();

        const auto input = options.value("input", default_input);
        std::string error_2d;
        if (dimension != 3)
        {
            DataConstraintManager<2> constraints;
            try
            {
                constraints.load_value_constraints(input);
            }
            catch (const std::exception& exception)
            {
                if (dimension == 2)
                {
                    throw;
                }
                error_2d = exception.what();
            }
            if (error_2d.empty())
            {
                fit<2>(options, grid, energy, constraints, input, name, output);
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
        fit<3>(options, grid, energy, constraints, input, name, output);
        return 0;
    }
} // namespace

int main(int argc, char** argv)
{
    orvel::exit_cleanly_on_interruption();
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
