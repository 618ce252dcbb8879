/*
 * Fixed tables for the tetrahedron and the hexahedron: vertex, facet and edge counts, each facet's
 * local vertices and each edge's two local vertices. The arrays are sized for the larger shape (6
 * facets of up to 4 vertices, 12 edges), so unused rows and slots stay zero. shape_of picks a
 * table from a vertex count.
 */
#pragma once

#include <array>

#include "platform/basic/common.h"

namespace orvel
{
    namespace detail
    {
        /// Local vertices of the facets and edges of one polyhedron type (the
        /// orders documented in solid_mesh.h). A polyhedron's vertex count
        /// tells its type.
        struct PolyhedronShape
        {
            local_index_t nb_vertices;
            local_index_t nb_facets;
            local_index_t nb_edges;
            // Entry f is how many leading entries of facets[f] are vertices, and it is 0 for rows
            // past nb_facets.
            std::array<local_index_t, 6> facet_sizes;
            std::array<std::array<local_index_t, 4>, 6> facets;
            std::array<std::array<local_index_t, 2>, 12> edges;
        };

        // Facet f is the one without vertex f; for example, facet 1 is {0, 3, 2}. The fourth slot
        // of each row is padding, since every size is 3.
        inline constexpr PolyhedronShape TETRAHEDRON_SHAPE{
            4,
            4,
            6,
            {3, 3, 3, 3, 0, 0},
            {{{1, 2, 3, 0}, {0, 3, 2, 0}, {0, 1, 3, 0}, {0, 2, 1, 0}, {}, {}}},
            {{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}}};

        // Facets 0 and 1 hold vertices 0 to 3 and 4 to 7. Edges 0 to 3 and 4 to 7 run round those
        // two facets, and edge 8 + i joins vertex i to vertex i + 4.
        inline constexpr PolyhedronShape HEXAHEDRON_SHAPE{8,
                                                          6,
                                                          12,
                                                          {4, 4, 4, 4, 4, 4},
                                                          {{{0, 3, 2, 1},
                                                            {4, 5, 6, 7},
                                                            {0, 1, 5, 4},
                                                            {1, 2, 6, 5},
                                                            {2, 3, 7, 6},
                                                            {3, 0, 4, 7}}},
                                                          {{{0, 1},
                                                            {1, 2},
                                                            {2, 3},
                                                            {3, 0},
                                                            {4, 5},
                                                            {5, 6},
                                                            {6, 7},
                                                            {7, 4},
                                                            {0, 4},
                                                            {1, 5},
                                                            {2, 6},
                                                            {3, 7}}}};

        inline const PolyhedronShape& shape_of(local_index_t nb_vertices)
        {
            // Any count other than 4, not only 8, gets the hexahedron table.
            return nb_vertices == 4 ? TETRAHEDRON_SHAPE : HEXAHEDRON_SHAPE;
        }
    }  // namespace detail
}  // namespace orvel
