// Figures of the scalar-function computers on a 256 x 256 and a 48^3 vertex
// grid with 2000 scattered constraints, one line per energy:
// - assembly: constraint and derivative rows plus setFromTriplets;
// - the time of forming the solver's normal matrix A^T A, once per solve;
// - iterations and time per iteration of the least-squares conjugate gradient
//   (without forming A^T A);
// - the bytes one iteration must move at least (the product reads the normal
//   matrix once, each vector pass of the iteration reads or writes once) over
//   the time of copying as many bytes: the time an iteration cannot go below
//   (the same bytes, so that a system held in the caches is compared with a
//   copy held there too);
// - peak resident memory of the case over the memory the system needs
//   (the matrix, the larger of the reserved triplets and the solver's normal
//   matrix, the vectors).
//
// vessari_scalar_function_bench --comparison runs the LoopStructural
// comparison fit (Hessian energy on n^3 vertices) instead; see --help.
//
// Each case is a full solve started from the constraint-value guess, as an
// application would run it. The copy reference is memcpy, the fastest copy
// the machine offers: on several threads each copies one contiguous chunk,
// and the faster of that and a copy on one thread is the reference. A ratio
// below 1 (the reference held up by other programs) and a peak the system
// would not reset are printed as "n/a", never as figures.
// The header line gives the load average and the OpenMP variables the
// figures were taken under.

#include <absl/strings/numbers.h>
#include <absl/strings/str_split.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_program.h"
#include "bench/process_memory.h"
#include "platform/basic/logger.h"
#include "platform/mesh/regular_grid.h"
#include "scalar_function/regular_grid_fdm_minimization.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"

namespace
{
    using namespace orvel;
    using Clock = std::chrono::steady_clock;
    using Type = RegularGridScalarFunctionComputerType;

    constexpr index_t NB_CONSTRAINTS = 2000;
    // Near-interpolating fit. The weight sets the conditioning: on the 2D grid
    // the Laplacian needs about 64000 iterations with weight 1, 12000 with 10,
    // 2400 with 100.
    constexpr double CONSTRAINT_WEIGHT = 100.;

    double seconds_between(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double>(to - from).count();
    }

    /// Seconds to copy bytes / 2 bytes into another array (reading and
    /// writing `bytes` in all) with memcpy on that many threads, each copying
    /// one contiguous chunk; best of a few passes.
    double copy_seconds(double bytes, int nb_threads)
    {
        const auto size = static_cast<std::size_t>(bytes / 16.);
        std::vector<double> source(size, 1.), target(size, 0.);
        double best{1e300};
        for (int pass = 0; pass < 7; pass++)
        {
            const auto start = Clock::now();
#pragma omp parallel num_threads(nb_threads)
            {
                const auto part = static_cast<std::size_t>(omp_get_thread_num());
                const auto nb_parts = static_cast<std::size_t>(omp_get_num_threads());
                const auto begin = size * part / nb_parts;
                const auto end = size * (part + 1) / nb_parts;
                std::memcpy(target.data() + begin, source.data() + begin,
                            (end - begin) * sizeof(double));
            }
            best = std::min(best, seconds_between(start, Clock::now()));
        }
        if (target[size / 2] != 1.)
        {
            std::abort();
        }
        return best;
    }

    /// The reference time of moving the bytes on up to that many threads:
    /// the faster of a copy on all of them and on one. Other programs can
    /// hold up a thread of the parallel copy (under load the 8-thread copy
    /// took longer than one thread's), and the fastest way found to move the
    /// bytes is the floor.
    double reference_copy_seconds(double bytes, int nb_threads)
    {
        const double all = copy_seconds(bytes, nb_threads);
        return nb_threads > 1 ? std::min(all, copy_seconds(bytes, 1)) : all;
    }

    /// Whether some ratio to the copy reference came out below 1: the
    /// reference was held up by other programs, and that ratio is no figure.
    bool copy_reference_disturbed{false};

    /// A measured time over its floor, or "n/a" where it came out below the
    /// floor or could not be measured.
    std::string ratio_to_floor(double time, double floor, int width)
    {
        char text[32];
        const double ratio = time / floor;
        if (!(ratio >= 1.))
        {
            copy_reference_disturbed = copy_reference_disturbed || ratio < 1.;
            std::snprintf(text, sizeof text, "%*s", width, "n/a");
        }
        else
        {
            std::snprintf(text, sizeof text, "%*.2f", width, ratio);
        }
        return text;
    }

    void print_disturbance_note()
    {
        if (copy_reference_disturbed)
        {
            std::printf(
                "n/a: an iteration took less than the copy reference, which other programs "
                "held up; rerun on a quieter machine for that ratio\n");
        }
    }

    /// A memory figure in the unit, or "n/a" where the peak could not be
    /// measured.
    std::string memory_figure(double bytes, double unit, int width, int precision)
    {
        char text[32];
        if (std::isnan(bytes))
        {
            std::snprintf(text, sizeof text, "%*s", width, "n/a");
        }
        else
        {
            std::snprintf(text, sizeof text, "%*.*f", width, precision, bytes / unit);
        }
        return text;
    }

    /// Timestamps and figures of the solver's trace lines: the computer's
    /// line on the system's size starts the solve, the solver's line on the
    /// normal matrix's entries follows its formation, and the computer's line
    /// on the iterations ends the solve.
    struct SolveTrace
    {
        Clock::time_point solve_start;
        Clock::time_point normal_formed;
        Clock::time_point solve_end;
        double rows{0}, columns{0}, non_zeros{0}, normal_entries{0}, iterations{0};
    };

    std::vector<std::string> numbers_in(absl::string_view message)
    {
        std::vector<std::string> numbers;
        for (const auto word : absl::StrSplit(message, absl::ByAnyChar(" ,"), absl::SkipEmpty()))
        {
            double value;
            if (absl::SimpleAtod(word, &value))
            {
                numbers.emplace_back(word);
            }
        }
        return numbers;
    }

    double entries_per_point(Type type, index_t dimension)
    {
        switch (static_cast<int>(type) % 3)
        {
            case 0:  // Laplacian
                return 3. * dimension;
            case 1:  // Hessian
                return dimension == 2 ? 10. : 21.;
            default:  // Curvature
                return dimension == 2 ? 12. : 39.;
        }
    }

    /// Figures of one fit, from the computer's construction to its result.
    struct Fit
    {
        /// Seconds: assembly, forming A^T A, the iterations after it, and
        /// the whole fit.
        double assembly{0}, normal_matrix{0}, iterating{0}, total{0};
        double rows{0}, columns{0}, non_zeros{0}, normal_entries{0}, iterations{0};
        /// Peak resident bytes while the fit ran, and the resident bytes it
        /// started from (NaN where the peak could not be reset).
        double peak{0}, base{0};

        double per_iteration() const { return iterating / std::max(iterations, 1.); }
    };

    template <index_t dimension>
    Fit fit(Type type, const RegularGrid<dimension>& grid,
            const DataConstraintManager<dimension>& constraints, int nb_threads)
    {
        omp_set_num_threads(nb_threads);
        SolveTrace trace;
        Logger::set_level(Logger::Level::trace);
        Logger::set_sink(
            [&trace](Logger::Level level, absl::string_view message)
            {
                if (level != Logger::Level::trace)
                {
                    return;
                }
                const auto numbers = numbers_in(message);
                if (absl::StrContains(message, "non-zeros") && numbers.size() == 3)
                {
                    trace.solve_start = Clock::now();
                    absl::SimpleAtod(numbers[0], &trace.rows);
                    absl::SimpleAtod(numbers[1], &trace.columns);
                    absl::SimpleAtod(numbers[2], &trace.non_zeros);
                }
                else if (absl::StrContains(message, "normal matrix has") && !numbers.empty())
                {
                    trace.normal_formed = Clock::now();
                    absl::SimpleAtod(numbers[0], &trace.normal_entries);
                }
                else if (absl::StrContains(message, "iterations") && !numbers.empty())
                {
                    trace.solve_end = Clock::now();
                    absl::SimpleAtod(numbers[0], &trace.iterations);
                }
            });

        // Hand memory freed by earlier cases back to the system, so that the
        // peak measures this case alone.
        malloc_trim(0);
        const double base = bench::reset_peak_memory();
        const auto start = Clock::now();
        auto computer = create_scalar_function_computer<dimension>(type, grid, constraints);
        computer->use_constraint_value_preconditioning();
        computer->compute_scalar_function("bench");
        const auto end = Clock::now();
        computer.reset();
        Logger::set_sink({});
        Logger::set_level(Logger::Level::info);
        // Figures timed without one of the three lines would be wrong, not
        // missing.
        if (trace.solve_start == Clock::time_point{} ||
            trace.normal_formed == Clock::time_point{} || trace.solve_end == Clock::time_point{})
        {
            std::fprintf(
                stderr,
                "vessari_scalar_function_bench: the solve logged no line on the system's size, "
                "the normal matrix's entries or the iterations\n");
            std::exit(1);
        }
        Fit result;
        result.base = base;
        result.peak = std::isnan(base) ? base : bench::status_bytes("VmHWM");
        result.assembly = seconds_between(start, trace.solve_start);
        result.normal_matrix = seconds_between(trace.solve_start, trace.normal_formed);
        result.iterating = seconds_between(trace.normal_formed, trace.solve_end);
        result.total = seconds_between(start, end);
        result.rows = trace.rows;
        result.columns = trace.columns;
        result.non_zeros = trace.non_zeros;
        result.normal_entries = trace.normal_entries;
        result.iterations = trace.iterations;
        return result;
    }

    /// Bytes one iteration reads and writes at least: A^T A p reads every
    /// entry of the normal matrix (an 8-byte value and a 4-byte index) and its
    /// outer starts once, reads p and writes the product; the vector passes
    /// over the unknowns then read and write x, r and p and read the product,
    /// p, r and the preconditioner twice (13 passes over the unknowns in all).
    double iteration_bytes(const Fit& fit)
    {
        return 12. * fit.normal_entries + 4. * fit.columns + 8. * 13. * fit.columns;
    }

    template <index_t dimension>
    void run_case(Type type, const RegularGrid<dimension>& grid,
                  const DataConstraintManager<dimension>& constraints, int nb_threads,
                  const char* name)
    {
        const auto figures = fit(type, grid, constraints, nb_threads);
        const double peak = figures.peak - figures.base;
        const double per_iteration = figures.per_iteration();
        const double floor = reference_copy_seconds(iteration_bytes(figures), nb_threads);
        // The compressed matrix, the larger of the triplets as reserved (held
        // while assembling) and the normal matrix (while solving), the
        // right-hand side and the solution, and the solver's vectors (5 over
        // nv); the row-major copies that assembly and the normal matrix's
        // formation hold for a while are not counted as needed.
        const double nv = figures.columns, rows = figures.rows, nnz = figures.non_zeros;
        const double nb_points = static_cast<int>(type) >= 3
                                     ? grid.nb_vertices() - grid.nb_vertices_on_borders()
                                     : grid.nb_vertices();
        const double triplets = 16. * (NB_CONSTRAINTS * (1u << dimension) +
                                       nb_points * entries_per_point(type, dimension));
        const double normal = 12. * figures.normal_entries + 4. * nv;
        const double needed =
            std::max(triplets, normal) + 12. * nnz + 4. * nv + 8. * (rows + nv) + 8. * 5. * nv;
        std::printf("%-24s %dD %3d | %8.3f %7.3f %8.0f %10.3f %8.2f %9.3f %s | %s %s\n", name,
                    static_cast<int>(dimension), nb_threads, figures.assembly,
                    figures.normal_matrix, figures.iterations, per_iteration * 1e3, figures.total,
                    floor * 1e3, ratio_to_floor(per_iteration, floor, 6).c_str(),
                    memory_figure(peak, 1048576., 8, 1).c_str(),
                    memory_figure(peak / needed, 1., 5, 2).c_str());
        std::fflush(stdout);
    }

    template <index_t dimension>
    DataConstraintManager<dimension> scattered_constraints(const RegularGrid<dimension>& grid)
    {
        std::mt19937 random{2024};
        DataConstraintManager<dimension> constraints;
        for (index_t i = 0; i < NB_CONSTRAINTS; i++)
        {
            Point<dimension> point;
            double value{0};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const double extent =
                    grid.cell_length_in_direction(axis) * (grid.nb_vertices_in_direction(axis) - 1);
                point.set_value(axis, std::uniform_real_distribution<double>{0., extent}(random));
                value += std::sin(3. * point.value(axis) / extent + axis);
            }
            constraints.add_value_constraint(point, value, CONSTRAINT_WEIGHT);
        }
        return constraints;
    }

    /// The LoopStructural comparison fit: n^3 vertices on the unit cube, 1000
    /// constraints of f = z + 0.1 sin(6x) at points drawn with seed 0, weight
    /// sqrt(23.25 (n - 1)), which balances data and second-derivative rows as
    /// that peer's row normalisation does.
    DataConstraintManager<3> comparison_constraints(index_t n)
    {
        std::mt19937 random{0};
        std::uniform_real_distribution<double> coordinate{0., 1.};
        const double weight = std::sqrt(23.25 * (n - 1));
        DataConstraintManager<3> constraints;
        for (index_t i = 0; i < 1000; i++)
        {
            Point<3> point;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                point.set_value(axis, coordinate(random));
            }
            constraints.add_value_constraint(
                point, point.value(2) + 0.1 * std::sin(6. * point.value(0)), weight);
        }
        return constraints;
    }

    /// The Hessian fit of the comparison at each size, on one thread and on
    /// all at the first size (unless all_threads_only) and on all at the
    /// others: iterations, time per iteration against the time of copying the
    /// bytes an iteration moves, the time of forming A^T A on a line of its
    /// own, and the peak resident memory.
    void run_comparison(const std::vector<index_t>& sizes, bool all_threads_only)
    {
        const int max_threads = omp_get_max_threads();
        std::printf(
            "LoopStructural comparison: Hessian energy, n^3 vertices on the unit "
            "cube, 1000 constraints, constraint-value guess\n");
        std::printf("%4s %3s | %9s %9s %6s | %8s %9s %7s %9s | %8s %8s | %8s\n", "n", "thr", "rows",
                    "non-zeros", "iters", "ms/iter", "copy ms", "x copy", "copy GB/s", "iter s",
                    "total s", "peak GiB");
        for (std::size_t s = 0; s < sizes.size(); s++)
        {
            const auto n = sizes[s];
            const RegularGrid<3> grid{
                Point<3>{}, {{n - 1, n - 1, n - 1}}, {{1. / (n - 1), 1. / (n - 1), 1. / (n - 1)}}};
            const auto constraints = comparison_constraints(n);
            std::vector<int> thread_counts{max_threads};
            if (s == 0 && max_threads > 1 && !all_threads_only)
            {
                thread_counts.insert(thread_counts.begin(), 1);
            }
            for (const int threads : thread_counts)
            {
                const auto figures =
                    fit(Type::FDM_hessian_minimization, grid, constraints, threads);
                const double bytes = iteration_bytes(figures);
                const double copy = reference_copy_seconds(bytes, threads);
                std::printf(
                    "%4u %3d | %9.0f %9.0f %6.0f | %8.3f %9.3f %s %9.2f | %8.2f %8.2f | %s\n", n,
                    threads, figures.rows, figures.non_zeros, figures.iterations,
                    figures.per_iteration() * 1e3, copy * 1e3,
                    ratio_to_floor(figures.per_iteration(), copy, 7).c_str(), bytes / copy / 1e9,
                    figures.iterating, figures.total,
                    memory_figure(figures.peak, 1073741824., 8, 3).c_str());
                std::printf("%4s %3s   forming A^T A (%.0f entries), not in ms/iter: %.3f s\n", "",
                            "", figures.normal_entries, figures.normal_matrix);
                std::fflush(stdout);
            }
        }
    }

    template <index_t dimension>
    void run_grid(index_t vertices_per_axis, const std::vector<int>& thread_counts)
    {
        std::array<index_t, dimension> cells;
        cells.fill(vertices_per_axis - 1);
        std::array<double, dimension> lengths;
        lengths.fill(1. / (vertices_per_axis - 1));
        const RegularGrid<dimension> grid{Point<dimension>{}, cells, lengths};
        const auto constraints = scattered_constraints(grid);
        const std::pair<Type, const char*> energies[] = {
            {Type::FDM_laplacian_minimization, "Laplacian"},
            {Type::FDM_hessian_minimization, "Hessian"},
            {Type::FDM_curvature_minimization, "Curvature"},
            {Type::FDM_boundaryfree_laplacian_minimization, "BoundaryFreeLaplacian"},
            {Type::FDM_boundaryfree_hessian_minimization, "BoundaryFreeHessian"},
            {Type::FDM_boundaryfree_curvature_minimization, "BoundaryFreeCurvature"},
        };
        for (const auto& energy : energies)
        {
            for (const int threads : thread_counts)
            {
                run_case(energy.first, grid, constraints, threads, energy.second);
            }
        }
    }
}  // namespace

int main(int argc, char** argv)
{
    static const char usage[] =
        "Usage: vessari_scalar_function_bench [THREADS...]\n"
        "       vessari_scalar_function_bench --comparison [--all-threads-only] [N...]\n"
        "\n"
        "Without --comparison: the six energies on a 256 x 256 and a 48^3 vertex grid with\n"
        "2000 scattered constraints, on each THREADS count (default: the OpenMP maximum;\n"
        "\"1 8\" compares one and eight threads): assembly, forming A^T A, iterations, time\n"
        "per iteration against a memcpy of the bytes it moves, peak memory.\n"
        "\n"
        "--comparison: the LoopStructural comparison fit (Hessian energy on N^3 vertices,\n"
        "default N = 64 96 160; about 4 GiB at 160). The first N runs on one thread and\n"
        "on all, the others on all threads only (one thread at 160 would take minutes);\n"
        "--all-threads-only leaves out the one-thread run. Each row: iterations, time per\n"
        "iteration (without forming A^T A, which its own line gives) against the time\n"
        "of a memcpy of the bytes an iteration moves on as many threads, peak memory.\n";
    orvel::bench::handle_help(argc, argv, usage);
    const char* program = "vessari_scalar_function_bench";
    const bool comparison = argc > 1 && std::string{argv[1]} == "--comparison";
    bool all_threads_only{false};
    std::vector<long> numbers;
    for (int arg = comparison ? 2 : 1; arg < argc; arg++)
    {
        const std::string argument{argv[arg]};
        if (comparison && argument == "--all-threads-only")
        {
            all_threads_only = true;
        }
        else if (argument.rfind("--", 0) == 0)
        {
            orvel::bench::refuse(program, "unknown option " + argument);
        }
        else
        {
            numbers.push_back(
                comparison
                    ? orvel::bench::parse_integer(program, "size", argv[arg], 3, 1000)
                    : orvel::bench::parse_integer(program, "thread count", argv[arg], 1, 1024));
        }
    }
    orvel::bench::print_environment();
    VessariScalarFunction::initialize();
    if (comparison)
    {
        std::vector<index_t> sizes{numbers.begin(), numbers.end()};
        if (sizes.empty())
        {
            sizes = {64, 96, 160};
        }
        run_comparison(sizes, all_threads_only);
        print_disturbance_note();
        return 0;
    }
    std::vector<int> thread_counts{numbers.begin(), numbers.end()};
    if (thread_counts.empty())
    {
        thread_counts = {omp_get_max_threads()};
    }
    std::printf("%-24s %-6s | %8s %7s %8s %10s %8s %9s %6s | %8s %5s\n", "energy", "dim thr",
                "assembly", "A^T A", "iters", "ms/iter", "total s", "floor ms", "x floor",
                "peak MiB", "x need");
    run_grid<2>(256, thread_counts);
    run_grid<3>(48, thread_counts);
    print_disturbance_note();
    return 0;
}
