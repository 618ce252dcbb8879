// Builds the structured tetrahedral solid of n^3 cubes cut into 6 tetrahedra
// (n = 55 by default: about one million tetrahedra), then times
// compute_polyhedron_adjacencies, enable_facets, the first facet lookup and
// enable_edges, each on one core, and reports the resident memory of the
// process after each step and its peak, per tetrahedron.
//
// Usage: quenmar_mesh_bench [n]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_program.h"
#include "bench/process_memory.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"
#include "tests/mesh/structured_solid.h"

namespace
{
    using orvel::bench::status_bytes;

    template <typename Step>
    double seconds(const Step& step)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}  // namespace

int main(int argc, char** argv)
{
    using namespace orvel;
    bench::handle_help(
        argc, argv,
        "Usage: quenmar_mesh_bench [N]\n"
        "Times compute_polyhedron_adjacencies, enable_facets, the first facet lookup and\n"
        "enable_edges on the structured solid of N^3 cubes cut into 6 tetrahedra each\n"
        "(default N = 55: about one million tetrahedra), with the memory per tetrahedron.\n");
    const auto n = static_cast<index_t>(
        bench::optional_integer(argc, argv, "quenmar_mesh_bench", "N", 55, 1, 400));
    bench::print_environment();
    const double baseline = status_bytes("VmRSS");

    std::unique_ptr<TetrahedralSolid3D> solid;
    const double build_time = seconds([&] { solid = test::structured_tetrahedral_solid(n); });
    const double nb_tetrahedra = solid->nb_polyhedra();
    const auto report = [&](const char* step, double time, double per_million)
    {
        std::printf("%-32s %8.3f s  %6.3f s/Mtet  RSS %7.1f B/tet  peak %7.1f B/tet\n", step, time,
                    per_million, (status_bytes("VmRSS") - baseline) / nb_tetrahedra,
                    (status_bytes("VmHWM") - baseline) / nb_tetrahedra);
    };
    std::printf("%u^3 cubes: %u vertices, %.0f tetrahedra\n", n, solid->nb_vertices(),
                nb_tetrahedra);
    report("build solid", build_time, build_time * 1e6 / nb_tetrahedra);

    auto builder = TetrahedralSolidBuilder3D::create(*solid);
    const double adjacency_time = seconds([&] { builder->compute_polyhedron_adjacencies(); });
    report("compute_polyhedron_adjacencies", adjacency_time, adjacency_time * 1e6 / nb_tetrahedra);

    const double facets_time = seconds([&] { solid->enable_facets(); });
    report("enable_facets", facets_time, facets_time * 1e6 / nb_tetrahedra);

    // The lookup behind facet_from_vertices is built on its first call.
    const double lookup_time = seconds(
        [&] {
            solid->facets().facet_from_vertices(solid->polyhedron_facet_vertices({0, 0}));
        });
    report("first facet_from_vertices", lookup_time, lookup_time * 1e6 / nb_tetrahedra);

    const double edges_time = seconds([&] { solid->enable_edges(); });
    report("enable_edges", edges_time, edges_time * 1e6 / nb_tetrahedra);

    std::printf("%u facets, %u edges\n", solid->facets().nb_facets(), solid->edges().nb_edges());
    return 0;
}
