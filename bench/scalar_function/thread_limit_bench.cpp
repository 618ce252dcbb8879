// Times one Hessian fit on a 2D grid under the thread limit a C++ caller
// sets: TBB's global_control, a task_arena it runs the fit in, or
// omp_set_num_threads. Prints the wall and CPU seconds (user + system of the
// whole process) of the fit, so that a limit of k shows both whether it costs
// time and whether the fit kept to k cores.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <omp.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include "bench/bench_program.h"
#include "platform/mesh/regular_grid.h"
#include "scalar_function/scalar_function_computer_factory.h"
#include "scalar_function/vessari_scalar_function.h"
#include "tests/basic/process_cpu_time.h"

namespace
{
    using namespace orvel;

    // Passed to handle_help at the start of main; the defaults it states (N = 100, 500
    // constraints, weight 10, seed 0) are the ones fit and main use.
    constexpr const char* usage =
        "Usage: vessari_scalar_function_thread_limit_bench [--grid N] [LIMIT K]\n"
        "\n"
        "Fits the Hessian energy on N x N cells of the unit square (default N = 100) to 500\n"
        "constraints of f = sin(3x) + cos(2y), weight 10, drawn with seed 0, and prints the\n"
        "wall and CPU seconds of the fit (user + system of the process, all its threads).\n"
        "LIMIT K runs the fit under a limit of K threads set as a C++ caller sets it:\n"
        "  global_control  tbb::global_control(max_allowed_parallelism, K) while it runs;\n"
        "  task_arena      inside a tbb::task_arena(K) of its own;\n"
        "  omp             omp_set_num_threads(K).\n"
        "Without a limit, the fit runs as the environment has it.\n";

    // Builds and fits a fixed problem: seed 0 gives the same 500 points on each run, so runs under
    // different limits time identical work.
    void fit(index_t cells)
    {
        // Origin at Point<2>{} and cells of width 1/cells span the unit square: with 100 cells the
        // spacing is 0.01 on each axis.
        const RegularGrid<2> grid{Point<2>{}, {cells, cells}, {1. / cells, 1. / cells}};
        std::mt19937 random{0};
        std::uniform_real_distribution<double> coordinate{0., 1.};
        DataConstraintManager<2> constraints;
        for (int c = 0; c < 500; c++)
        {
            // x is drawn before y on each pass, and that order fixes which points come out of the
            // seed.
            const double x = coordinate(random);
            const double y = coordinate(random);
            constraints.add_value_constraint(Point<2>{{x, y}}, std::sin(3. * x) + std::cos(2. * y),
                                             10.);
        }
        auto computer = create_scalar_function_computer<2>(
            RegularGridScalarFunctionComputerType::FDM_hessian_minimization, grid, constraints);
        computer->compute_scalar_function("bench");
    }
}  // namespace

int main(int argc, char** argv)
{
    const char* program = "vessari_scalar_function_thread_limit_bench";
    orvel::bench::handle_help(argc, argv, usage);
    long cells{100};
    std::string limit;
    long threads{0};
    // --grid may repeat, its last value winning; only the first limit word is taken, and a second
    // one falls through to the unknown-argument refusal.
    for (int arg = 1; arg < argc; arg++)
    {
        const std::string argument{argv[arg]};
        if (argument == "--grid" && arg + 1 < argc)
        {
            cells = orvel::bench::parse_integer(program, "grid", argv[++arg], 2, 2000);
        }
        else if (limit.empty() && (argument == "global_control" || argument == "task_arena" ||
                                   argument == "omp"))
        {
            // A limit word as the last argument has no count to read.
            if (arg + 1 == argc)
            {
                orvel::bench::refuse(program, argument + " needs a thread count");
            }
            limit = argument;
            threads = orvel::bench::parse_integer(program, "thread count", argv[++arg], 1, 1024);
        }
        else
        {
            orvel::bench::refuse(program, "unknown argument " + argument);
        }
    }
    orvel::bench::print_environment();
    // Called before the clocks start, so its cost is not in the times printed.
    VessariScalarFunction::initialize();
    const auto run = [cells] { fit(static_cast<index_t>(cells)); };
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = orvel::test::process_cpu_seconds();
    if (limit == "global_control")
    {
        // The control lives only in this block, so the limit holds while run() executes and is
        // lifted when the block ends.
        const tbb::global_control control{tbb::global_control::max_allowed_parallelism,
                                          static_cast<std::size_t>(threads)};
        run();
    }
    else if (limit == "task_arena")
    {
        // execute runs the fit inside the arena of threads slots and returns once it has finished.
        tbb::task_arena arena{static_cast<int>(threads)};
        arena.execute(run);
    }
    else
    {
        // Without a limit, run() executes unchanged, with whatever thread settings the environment
        // gives.
        if (limit == "omp")
        {
            omp_set_num_threads(static_cast<int>(threads));
        }
        run();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = orvel::test::process_cpu_seconds() - cpu_start;
    // The core figure is CPU over wall time: 6 s of CPU in 2 s of wall prints 3.00 cores, counting
    // every thread of the process.
    std::printf("Hessian fit %ld^2, %s: wall %.3f s, CPU %.3f s (%.2f cores)\n", cells,
                limit.empty() ? "no limit" : (limit + " " + std::to_string(threads)).c_str(),
                wall, cpu, cpu / wall);
    return 0;
}
