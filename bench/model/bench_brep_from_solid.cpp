// Time and peak memory of create_brep_from_tetrahedral_solid on solids of
// about the same size but very different boundaries, each in its own process
// so that every peak is its own:
// - a structured box (cells^3 cubes, 6 tetrahedra each), a manifold boundary
//   of six Surfaces;
// - sheaves of n tetrahedra in thin wedges around one shared edge, touching
//   along it only (non-manifold boundary): the edge is one Line on two
//   Surfaces per tetrahedron, a relation list as long as the solid;
// - n/6 disjoint cubes of 6 tetrahedra, many small pieces side by side.
//   quenmar_brep_from_solid_bench [sheaf|cubes|box N]

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_program.h"
#include "bench/process_memory.h"
#include "platform/basic/logger.h"
#include "platform/model/brep_from_solid.h"
#include "tests/mesh/structured_solid.h"

namespace
{
    using namespace orvel;

    using bench::status_bytes;

    /// n / 6 unit cubes of 6 tetrahedra, two units apart along x.
    std::unique_ptr<TetrahedralSolid3D> cubes(index_t n)
    {
        const auto cube = test::structured_tetrahedral_solid(1);
        auto solid = TetrahedralSolid3D::create();
        auto builder = TetrahedralSolidBuilder3D::create(*solid);
        for (index_t c = 0; c < n / 6; c++)
        {
            const auto first = solid->nb_vertices();
            for (index_t v = 0; v < cube->nb_vertices(); v++)
            {
                auto point = cube->point(v);
                point.set_value(0, point.value(0) + 2. * c);
                builder->create_point(point);
            }
            for (index_t t = 0; t < cube->nb_polyhedra(); t++)
            {
                const auto vertices = cube->polyhedron_vertices(t);
                builder->create_tetrahedron({first + vertices[0], first + vertices[1],
                                             first + vertices[2], first + vertices[3]});
            }
        }
        return solid;
    }

    std::unique_ptr<TetrahedralSolid3D> box(index_t n)
    {
        return test::structured_tetrahedral_solid(
            static_cast<index_t>(std::lround(std::cbrt(n / 6.))));
    }

    /// Builds the model of one case; prints its time and the peak memory
    /// above the solid's.
    void run(const std::string& kind, index_t n)
    {
        const auto solid = kind == "sheaf"   ? test::sheaf_tetrahedral_solid(n)
                           : kind == "cubes" ? cubes(n)
                                             : box(n);
        const double base = status_bytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const auto brep = create_brep_from_tetrahedral_solid(*solid);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double peak = status_bytes("VmHWM") - base;
        const double nb = solid->nb_polyhedra();
        std::printf(
            "%-6s %8.0f tets %6zu Surfaces %6zu Lines %8.3f s %7.2f us/tet "
            "peak %7.1f MB %6.0f B/tet\n",
            kind.c_str(), nb, static_cast<std::size_t>(brep.nb_surfaces()),
            static_cast<std::size_t>(brep.nb_lines()), seconds, seconds / nb * 1e6, peak / 1e6,
            peak / nb);
        std::fflush(stdout);
    }
}  // namespace

int main(int argc, char** argv)
{
    const char* program = "quenmar_brep_from_solid_bench";
    bench::handle_help(
        argc, argv,
        "Usage: quenmar_brep_from_solid_bench [sheaf|cubes|box N]\n"
        "Time and peak memory of create_brep_from_tetrahedral_solid on about N tetrahedra:\n"
        "a structured box, a sheaf of thin wedges around one shared edge (non-manifold\n"
        "boundary), or N/6 disjoint cubes. Without arguments: each kind at 25000 and\n"
        "100000, each in its own process.\n");
    if (argc != 1 && argc != 3)
    {
        bench::refuse(program, "takes no argument or a kind and a size");
    }
    const std::string kind = argc == 3 ? argv[1] : "";
    if (argc == 3 && kind != "sheaf" && kind != "cubes" && kind != "box")
    {
        bench::refuse(program, "unknown kind \"" + kind + "\": expected sheaf, cubes or box");
    }
    const auto n = argc == 3 ? bench::parse_integer(program, "N", argv[2], 6, 100000000) : 0;
    bench::print_environment();
    Logger::set_level(Logger::Level::off);
    if (argc == 3)
    {
        run(kind, static_cast<index_t>(n));
        return 0;
    }
    const struct
    {
        const char* kind;
        index_t n;
    } cases[] = {{"box", 25000},  {"sheaf", 25000},  {"cubes", 25000},
                 {"box", 100000}, {"sheaf", 100000}, {"cubes", 100000}};
    int status{0};
    for (const auto& one : cases)
    {
        const auto child = ::fork();
        if (child == 0)
        {
            run(one.kind, one.n);
            std::_Exit(0);
        }
        int child_status{0};
        ::waitpid(child, &child_status, 0);
        status |= child_status;
    }
    return status == 0 ? 0 : 1;
}
