// Frame-field parameterization on the cylinder fixture: the stages of
// compute_parameterization (assembly, solve with its iteration count,
// saving), each extractor, and the peak memory after each step.
//
// Usage: parameterization_bench [--large]
//   default: the cylinder cut into about 100k tetrahedra;
//   --large: also about 1M tetrahedra (17 to 50 s on 8 cores, quiet to busy;
//   peak 1.2 GiB).
// Cells have an edge of about two tetrahedron edges.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_program.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/logger.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"

namespace
{
    using Clock = std::chrono::steady_clock;

    double seconds_since(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    /// Peak resident memory of the process so far, in MiB.
    double peak_memory_mib()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_maxrss) / 1024.;
    }

    /// Times between the trace messages of compute_parameterization: each
    /// message starts a stage that the next one (or the end) closes.
    class StageClock
    {
    public:
        StageClock()
        {
            orvel::Logger::set_level(orvel::Logger::Level::trace);
            previous_ = orvel::Logger::set_sink(
                [this](orvel::Logger::Level, absl::string_view message)
                {
                    if (message.find("[FrameFieldParameterization]") == 0)
                    {
                        stages_.push_back({std::string{message}, Clock::now()});
                    }
                });
        }
        ~StageClock()
        {
            orvel::Logger::set_sink(previous_);
            orvel::Logger::set_level(orvel::Logger::Level::info);
        }

        void print(Clock::time_point end) const
        {
            for (std::size_t s = 0; s < stages_.size(); s++)
            {
                const auto stop = s + 1 < stages_.size() ? stages_[s + 1].second : end;
                std::printf("    %-62s %8.3f s\n", stages_[s].first.c_str(),
                            std::chrono::duration<double>(stop - stages_[s].second).count());
            }
        }

    private:
        orvel::Logger::Sink previous_;
        std::vector<std::pair<std::string, Clock::time_point>> stages_;
    };

    template <typename Map>
    std::size_t total_elements(const Map& meshes)
    {
        std::size_t total{0};
        for (const auto& entry : meshes)
        {
            total += entry.second->nb_vertices();
        }
        return total;
    }

    template <typename Extract>
    void time_extractor(const char* name, Extract&& extract)
    {
        const auto start = Clock::now();
        const auto meshes = extract();
        const double elapsed = seconds_since(start);
        std::printf("  %-12s %8.3f s  %10zu vertices   peak %8.1f MiB\n", name, elapsed,
                    total_elements(meshes), peak_memory_mib());
    }

    void run(orvel::index_t cells)
    {
        const double size = 2. / cells;
        auto start = Clock::now();
        auto brep = orvel::fixtures::create_cylinder({cells});
        orvel::FrameField field{brep};
        const auto nb_tetrahedra = field.solid().nb_polyhedra();
        std::printf(
            "cylinder %u cells: %u tetrahedra, %u vertices, size %g (model and field "
            "%.2f s)\n",
            cells, nb_tetrahedra, field.solid().nb_vertices(), size, seconds_since(start));
        start = Clock::now();
        orvel::FrameFieldSmoother{field}.initialize_frame_field();
        std::printf("  smoother     %8.3f s   peak %8.1f MiB\n", seconds_since(start),
                    peak_memory_mib());

        orvel::FrameFieldParameterization parameterization{field};
        {
            StageClock stages;
            start = Clock::now();
            parameterization.compute_parameterization(size);
            const auto end = Clock::now();
            std::printf("  compute_parameterization %8.3f s   peak %8.1f MiB\n",
                        std::chrono::duration<double>(end - start).count(), peak_memory_mib());
            stages.print(end);
        }
        time_extractor("points", [&] { return parameterization.extract_points(); });
        time_extractor("edges", [&] { return parameterization.extract_edges(); });
        time_extractor("quadrangles", [&] { return parameterization.extract_quadrangles(); });
        time_extractor("hexahedra", [&] { return parameterization.extract_hexahedra(); });
    }
}  // namespace

int main(int argc, char** argv)
{
    orvel::bench::handle_help(
        argc, argv,
        "Usage: vessari_frame_field_parameterization_bench [--large]\n"
        "Stages of compute_parameterization and each extractor on the cylinder fixture of\n"
        "about 100k tetrahedra, with the peak memory after each step.\n"
        "  --large  also about 1M tetrahedra (17 to 50 s on 8 cores, peak 1.2 GiB)\n");
    const bool large = orvel::bench::flag_given(
        argc, argv, "vessari_frame_field_parameterization_bench", "--large");
    orvel::bench::print_environment();
    // Figures appear as they come, also when piped to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    orvel::VessariFrameField::initialize();
    // 6 n^3 tetrahedra: n = 26 gives 105456, n = 55 gives 998250.
    run(26);
    if (large)
    {
        run(55);
    }
    return 0;
}
