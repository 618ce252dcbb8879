// Frame field on the cylinder fixture at about 100 thousand tetrahedra (and
// about 1 million with --large): time of the FrameField construction, of the
// smoother's constraints, assembly, solve (with its iteration count) and
// projection on one thread and on all threads, and peak memory.
//
// The smoother's phases are timed from its trace messages, so the library is
// measured as it is shipped.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"

namespace
{
    using Clock = std::chrono::steady_clock;

    double seconds_since(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Peak resident memory of the process, in MiB.
    double peak_memory_mib()
    {
        std::ifstream status{"/proc/self/status"};
        std::string line;
        while (std::getline(status, line))
        {
            if (line.rfind("VmHWM:", 0) == 0)
            {
                return std::stod(line.substr(6)) / 1024.;
            }
        }
        return 0.;
    }

    // Times of the smoother's phases, read from its trace messages.
    struct SmootherTimes
    {
        double constraints{0};
        double assembly{0};
        double solve{0};
        double projection{0};
        std::string iterations;
    };

    SmootherTimes run_smoother(orvel::FrameField& field)
    {
        std::vector<std::pair<std::string, Clock::time_point>> marks;
        const auto previous = orvel::Logger::set_sink(
            [&marks](orvel::Logger::Level, absl::string_view message) {
                marks.emplace_back(std::string{message}, Clock::now());
            });
        const auto previous_level = orvel::Logger::level();
        orvel::Logger::set_level(orvel::Logger::Level::trace);
        const auto start = Clock::now();
        orvel::FrameFieldSmoother smoother{field};
        smoother.initialize_frame_field();
        const auto end = Clock::now();
        orvel::Logger::set_level(previous_level);
        orvel::Logger::set_sink(previous);

        const auto at = [&marks](const std::string& prefix) {
            for (const auto& mark : marks)
            {
                if (mark.first.rfind(prefix, 0) == 0)
                {
                    return mark.second;
                }
            }
            return Clock::time_point{};
        };
        const auto span = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        SmootherTimes times;
        const auto assembling = at("[FrameFieldSmoother] Assembling matrix");
        const auto solving = at("[FrameFieldSmoother] Solving");
        const auto saving = at("[FrameFieldSmoother] Saving result");
        times.constraints = span(start, assembling);
        times.assembly = span(assembling, solving);
        times.solve = span(solving, saving);
        times.projection = span(saving, end);
        for (const auto& mark : marks)
        {
            if (mark.first.rfind("[FrameFieldSmoother::solve] ", 0) == 0)
            {
                times.iterations = mark.first.substr(28);
            }
        }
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

        const auto all = run_smoother(field);
        solid.enable_edges();
        const auto nb_edges = solid.edges().nb_edges();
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
        std::printf("  projection, 1 thread    %8.3f s\n", one.projection);
        std::printf("  projection, %2u threads  %8.3f s  (speed-up %.2f, %.2f x threads)\n",
            threads, all.projection, one.projection / all.projection,
            one.projection / all.projection / threads);
        std::printf("  peak memory (VmHWM)     %8.0f MiB\n", peak_memory_mib());
    }
} // namespace

int main(int argc, char** argv)
{
    bool large{false};
    for (int i = 1; i < argc; i++)
    {
        if (std::strcmp(argv[i], "--large") == 0)
        {
            large = true;
        }
        else
        {
            std::cerr << "usage: " << argv[0] << " [--large]\n"
                      << "  --large  also run the cylinder of about 1 million tetrahedra\n";
            return 1;
        }
    }
    orvel::VessariFrameField::initialize();
    // 6 tetrahedra per cube: 26^3 cubes give 105456 tetrahedra, 55^3 give 998250.
    run_case(26);
    if (large)
    {
        run_case(55);
    }
    return 0;
}
