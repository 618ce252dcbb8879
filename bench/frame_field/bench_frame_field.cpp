// Frame field on the cylinder fixture at about 100 thousand tetrahedra (and
// about 1 million with --large): time of the FrameField construction, of the
// smoother's constraints, assembly, solve (with its iteration count) and
// projection on one thread and on all threads, and the memory that the
// smoother adds at its peak against the size of a triplet list and matrix.
//
// The smoother's phases are timed from its trace messages, so the library is
// measured as it is shipped.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "bench/bench_program.h"
#include "bench/process_memory.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/basic/process_cpu_time.h"
#include "tests/fixtures/brep_fixtures.h"

namespace
{
    using Clock = std::chrono::steady_clock;

    using orvel::test::process_cpu_seconds;

    struct Mark
    {
        std::string message;
        Clock::time_point time;
        double cpu_seconds;
    };

    double seconds_since(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    constexpr double mebibyte = 1024. * 1024.;

    double memory_mib(const std::string& field)
    {
        return orvel::bench::status_bytes(field) / mebibyte;
    }

    // Surface vertices on no Line with a normal: the smoother's constraints.
    orvel::index_t count_constraints(const orvel::BRep& brep)
    {
        orvel::index_t count{0};
        for (const auto& surface : brep.surfaces())
        {
            const auto& mesh = surface.mesh();
            for (orvel::index_t v = 0; v < mesh.nb_vertices(); v++)
            {
                const auto unique_vertex = brep.unique_vertex({surface.component_id(), v});
                count += !brep.has_component_mesh_vertices(unique_vertex, "Line") &&
                         mesh.polygon_vertex_normal(v).has_value();
            }
        }
        return count;
    }

    // Times of the smoother's phases, read from its trace messages.
    struct SmootherTimes
    {
        double constraints{0};
        double assembly{0};
        double solve{0};
        double projection{0};
        double projection_cpu{0};
        std::string iterations;
    };

    SmootherTimes run_smoother(orvel::FrameField& field)
    {
        std::vector<Mark> marks;
        const auto previous = orvel::Logger::set_sink(
            [&marks](orvel::Logger::Level, absl::string_view message) {
                marks.push_back({std::string{message}, Clock::now(), process_cpu_seconds()});
            });
        const auto previous_level = orvel::Logger::level();
        orvel::Logger::set_level(orvel::Logger::Level::trace);
        const auto start = Clock::now();
        orvel::FrameFieldSmoother smoother{field};
        smoother.initialize_frame_field();
        const auto end = Clock::now();
        const auto end_cpu = process_cpu_seconds();
        orvel::Logger::set_level(previous_level);
        orvel::Logger::set_sink(previous);

        // The first message that starts with prefix and holds text.
        const auto at = [&marks](const std::string& prefix, const std::string& text = "")
        {
            for (const auto& mark : marks)
            {
                if (mark.message.rfind(prefix, 0) == 0 &&
                    mark.message.find(text) != std::string::npos)
                {
                    return mark;
                }
            }
            return Mark{};
        };
        const auto span = [](Clock::time_point from, Clock::time_point to)
        { return std::chrono::duration<double>(to - from).count(); };
        SmootherTimes times;
        const auto assembling = at("[FrameFieldSmoother] Assembling matrix").time;
        const auto solving = at("[FrameFieldSmoother] Solving").time;
        const auto saving = at("[FrameFieldSmoother] Saving result");
        times.constraints = span(start, assembling);
        times.assembly = span(assembling, solving);
        times.solve = span(solving, saving.time);
        times.projection = span(saving.time, end);
        times.projection_cpu = end_cpu - saving.cpu_seconds;
        const std::string solve_prefix{"[FrameFieldSmoother::solve] "};
        const auto solved = at(solve_prefix, " iterations").message;
        times.iterations = solved.empty() ? "" : solved.substr(solve_prefix.size());
        return times;
    }

    void run_case(orvel::index_t cells)
    {
        std::cout << "== cylinder, " << cells << " cells per side" << std::endl;
        auto start = Clock::now();
        auto brep = orvel::fixtures::create_cylinder({cells});
        std::printf("  fixture                 %8.3f s\n", seconds_since(start));

        start = Clock::now();
        orvel::FrameField field{brep};
        const auto& solid = field.solid();
        std::printf("  FrameField construction %8.3f s  (%u vertices, %u tetrahedra)\n",
                    seconds_since(start), solid.nb_vertices(), solid.nb_polyhedra());

        solid.enable_edges();
        std::printf("  peak memory so far      %8.0f MiB\n", memory_mib("VmHWM"));
        // NaN where the system would not reset the peak: no figure then.
        const auto resident_before = orvel::bench::reset_peak_memory() / mebibyte;
        const auto all = run_smoother(field);
        const auto smoother_peak = memory_mib("VmHWM") - resident_before;
        const auto nb_edges = solid.edges().nb_edges();
        // Reference sizes: a triplet list reserved for 3 entries per row (what
        // an assembly through setFromTriplets would hold; the smoother fills
        // its columns directly and keeps none) and the compressed matrix of
        // at most 2 entries per edge row and 3 per boundary row.
        const double nb_constraints = count_constraints(brep);
        const double nb_rows = 9. * nb_edges + 9. * nb_constraints;
        const double nb_cols = 9. * solid.nb_vertices() + 2. * nb_constraints;
        const double nb_entries = 18. * nb_edges + 27. * nb_constraints;
        const double triplets_mib = 3. * nb_rows * 16. / mebibyte;
        const double matrix_mib = (nb_entries * 12. + (nb_cols + 1.) * 4.) / mebibyte;
        std::printf("  constraints             %8.3f s\n", all.constraints);
        std::printf("  assembly                %8.3f s  (%u edges, %.2f of the solve)\n",
                    all.assembly, nb_edges, all.assembly / all.solve);
        std::printf("  solve                   %8.3f s  (%s)\n", all.solve, all.iterations.c_str());
        SmootherTimes one;
        {
            tbb::global_control limit{tbb::global_control::max_allowed_parallelism, 1};
            one = run_smoother(field);
        }
        const auto threads = std::thread::hardware_concurrency();
        std::printf("  projection, 1 thread    %8.3f s  (CPU %.3f s)\n", one.projection,
                    one.projection_cpu);
        std::printf(
            "  projection, %2u threads  %8.3f s  (CPU %.3f s; speed-up %.2f, %.2f x "
            "threads)\n",
            threads, all.projection, all.projection_cpu, one.projection / all.projection,
            one.projection / all.projection / threads);
        if (std::isnan(smoother_peak))
        {
            std::printf("  smoother memory growth       n/a  (the system would not reset the peak)\n");
        }
        else
        {
            std::printf(
                "  smoother memory growth  %8.0f MiB  (triplets %.0f MiB + matrix %.0f MiB: "
                "%.2f x)\n",
                smoother_peak, triplets_mib, matrix_mib,
                smoother_peak / (triplets_mib + matrix_mib));
        }
        std::printf("  peak memory since       %8.0f MiB\n", memory_mib("VmHWM"));
    }
}  // namespace

int main(int argc, char** argv)
{
    orvel::bench::handle_help(
        argc, argv,
        "Usage: vessari_frame_field_bench [--large]\n"
        "Frame field on the cylinder fixture of about 100 thousand tetrahedra: construction,\n"
        "the smoother's constraints, assembly, solve and projection (on one thread and on\n"
        "all), and the smoother's memory.\n"
        "  --large  also the cylinder of about 1 million tetrahedra\n");
    const bool large = orvel::bench::flag_given(argc, argv, "vessari_frame_field_bench", "--large");
    orvel::bench::print_environment();
    orvel::VessariFrameField::initialize();
    // 6 tetrahedra per cube: 26^3 cubes give 105456 tetrahedra, 55^3 give 998250.
    run_case(26);
    if (large)
    {
        run_case(55);
    }
    return 0;
}
