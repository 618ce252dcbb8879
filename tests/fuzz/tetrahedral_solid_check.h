#pragma once

#include <algorithm>
#include <array>
#include <string>

#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/tetrahedral_mesh_input.h"
#include "platform/model/blocks.h"
#include "platform/model/brep_from_solid.h"
#include "tests/fuzz/fuzz_input.h"

// The check of the tetrahedral reader fuzzers: the reader either refuses the
// bytes with a QuenmarException or returns a sound solid, from which a model
// is built whose Block mesh is sound too.
namespace orvel
{
    namespace fuzz
    {
        [[noreturn]] inline void fail_solid(const char* what)
        {
            fail("unsound solid", what);
        }

        /// Vertex indices in range, four distinct ones per tetrahedron, and
        /// adjacencies that point back through a facet of the same vertices.
        inline void check_solid(const SolidMesh<3>& solid)
        {
            if (solid.nb_polyhedra() == 0)
            {
                fail_solid("no tetrahedron");
            }
            for (index_t p = 0; p < solid.nb_polyhedra(); p++)
            {
                if (solid.nb_polyhedron_vertices(p) != 4)
                {
                    fail_solid("not a tetrahedron");
                }
                std::array<index_t, 4> vertices{};
                for (local_index_t v = 0; v < 4; v++)
                {
                    vertices[v] = solid.polyhedron_vertex({p, v});
                    if (vertices[v] >= solid.nb_vertices())
                    {
                        fail_solid("vertex index out of range");
                    }
                }
                std::sort(vertices.begin(), vertices.end());
                if (std::adjacent_find(vertices.begin(), vertices.end()) != vertices.end())
                {
                    fail_solid("repeated vertex");
                }
                for (local_index_t f = 0; f < solid.nb_polyhedron_facets(p); f++)
                {
                    const PolyhedronFacet facet{p, f};
                    const auto adjacent = solid.polyhedron_adjacent(facet);
                    if (!adjacent)
                    {
                        continue;
                    }
                    if (*adjacent >= solid.nb_polyhedra() || *adjacent == p)
                    {
                        fail_solid("adjacent polyhedron out of range");
                    }
                    const auto back = solid.polyhedron_adjacent_facet(facet);
                    if (!back || back->polyhedron_id != *adjacent
                        || solid.polyhedron_adjacent(*back) != p)
                    {
                        fail_solid("adjacency not mutual");
                    }
                    auto mine = solid.polyhedron_facet_vertices(facet);
                    auto theirs = solid.polyhedron_facet_vertices(*back);
                    std::sort(mine.begin(), mine.end());
                    std::sort(theirs.begin(), theirs.end());
                    if (mine != theirs)
                    {
                        fail_solid("adjacent facets of different vertices");
                    }
                }
            }
        }

        /// Writes the bytes to a file of the extension, reads it and checks
        /// the solid and the model built from it.
        inline void fuzz_tetrahedral_reader(
            const char* extension, const std::uint8_t* data, std::size_t size)
        {
            static const std::string input = scratch_path(std::string{"in."} + extension);
            write_input(input, data, size);
            std::unique_ptr<TetrahedralSolid<3>> solid;
            try
            {
                solid = load_tetrahedral_solid(input);
            }
            catch (const QuenmarException&)
            {
                return;
            }
            check_solid(*solid);
            const auto model = create_brep_from_tetrahedral_solid(*solid);
            if (model.nb_blocks() != 1)
            {
                fail_solid("model of more than one Block");
            }
            const auto& block_mesh = model.blocks().begin()->mesh();
            if (block_mesh.nb_polyhedra() != solid->nb_polyhedra()
                || block_mesh.nb_vertices() != solid->nb_vertices())
            {
                fail_solid("Block mesh differs from the solid");
            }
            check_solid(block_mesh);
        }
    } // namespace fuzz
} // namespace orvel
