// Builds the box model fixture (cells^3 cubes, 6 tetrahedra each; 55 cells
// give about one million tetrahedra), checks it, and runs the corner-edge
// split on it; prints time and memory per tetrahedron.
//   quenmar_model_bench [cells]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_program.h"
#include "bench/process_memory.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/modifier/brep_geometric_modifier.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/fixtures/model_checker.h"

namespace
{
    using orvel::bench::status_bytes;

    double seconds_since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}  // namespace

int main(int argc, char** argv)
{
    using namespace orvel;
    bench::handle_help(
        argc, argv,
        "Usage: quenmar_model_bench [CELLS]\n"
        "Builds the box model fixture of CELLS^3 cubes, 6 tetrahedra each (default 55:\n"
        "about one million tetrahedra), checks it and runs the corner-edge split on it;\n"
        "prints time and memory per tetrahedron.\n");
    const auto n = static_cast<index_t>(
        bench::optional_integer(argc, argv, "quenmar_model_bench", "CELLS", 55, 1, 400));
    bench::print_environment();
    // Computed in double from the start: the default n = 55 gives 6 * 166375 = 998250 tetrahedra.
    const double nb_tetrahedra = 6. * n * n * n;
    // Resident size before the model exists, subtracted in every report so the figures count the
    // model's memory only.
    const double baseline = status_bytes("VmRSS");
    const auto report = [&](const char* step, double seconds)
    {
        // VmHWM is the process peak so far, so each peak figure also covers every earlier step.
        std::printf("%-28s %8.3f s  RSS %7.1f B/tet  peak %7.1f B/tet\n", step, seconds,
                    (status_bytes("VmRSS") - baseline) / nb_tetrahedra,
                    (status_bytes("VmHWM") - baseline) / nb_tetrahedra);
    };

    auto start = std::chrono::steady_clock::now();
    auto brep = fixtures::create_box({n, 1., {}});
    const double build = seconds_since(start);
    report("build box model", build);

    start = std::chrono::steady_clock::now();
    const auto problems = fixtures::check_model(brep);
    const double check = seconds_since(start);
    report("check model", check);

    // No tetrahedron of a box with 2 cells or more has two Corners: this is
    // the cost of the scan and of clean() on an untouched model.
    start = std::chrono::steady_clock::now();
    {
        BRepGeometricModifier modifier{brep};
        for (const auto& block : brep.blocks())
        {
            const auto& mesh = block.mesh();
            const auto id = block.component_id();
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                index_t corners{0};
                // The loop stops as soon as the tetrahedron is inactive, so an inactive
                // tetrahedron counts zero Corners and is never reported.
                for (index_t k = 0; k < 4 && modifier.is_tetrahedron_active(block, t); k++)
                {
                    // A block-local vertex index becomes a model-wide unique vertex through the
                    // block's component id, so Corners shared between blocks are found.
                    const auto unique = brep.unique_vertex({id, mesh.polyhedron_vertex({t, k})});
                    // Each of the four vertices adds one if it lies on a Corner, so corners ranges
                    // from 0 to 4.
                    corners += brep.has_component_mesh_vertices(unique, "Corner");
                }
                // Two Corner vertices in one tetrahedron mean an edge joins two Corners.
                if (corners >= 2)
                {
                    std::printf("unexpected corner edge in tetrahedron %u\n", t);
                }
            }
        }
        // The braces end the modifier's life before the report, so its destruction falls within
        // the timed step too.
        modifier.clean();
    }
    report("corner-edge scan and clean", seconds_since(start));

    std::printf("%u^3 cubes: %.0f tetrahedra, %u unique vertices, %zu problems\n", n, nb_tetrahedra,
                brep.nb_unique_vertices(), problems.size());
    std::printf("build + check: %.3f s, peak %.1f B/tet\n", build + check,
                (status_bytes("VmHWM") - baseline) / nb_tetrahedra);
    // Only problems found by check_model set the exit status; corner edges found by the scan are
    // printed but leave the status at 0.
    return problems.empty() ? 0 : 1;
}
