/*
 * Renumbers a tetrahedral solid so that vertices close in space get close indices. `morton_order`
 * quantises each vertex position to 21 bits per axis inside the bounding box, interleaves the bits
 * into one key and sorts vertices by key. `spatially_ordered` inverts that order, sorts tetrahedra
 * by their lowest new vertex, and builds a fresh solid in both new orders.
 */
#include "examples/mesh_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    namespace
    {
        // 2^21 - 1 = 2097151, the largest cell per axis; three axes of 21 bits fill 63 bits of the
        // key.
        constexpr std::uint64_t morton_cells = (1u << 21) - 1;

        // The 21 low bits of x moved to every third bit.
        std::uint64_t spread_bits(std::uint64_t x)
        {
            x &= morton_cells;
            x = (x | x << 32) & 0x1f00000000ffffULL;
            x = (x | x << 16) & 0x1f0000ff0000ffULL;
            x = (x | x << 8) & 0x100f00f00f00f00fULL;
            x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
            x = (x | x << 2) & 0x1249249249249249ULL;
            return x;
        }

        // New vertex v is old vertex order[v].
        std::vector<index_t> morton_order(const TetrahedralSolid<3>& solid)
        {
            const auto nb_vertices = solid.nb_vertices();
            std::array<double, 3> low;
            std::array<double, 3> high;
            // Starting at the extremes lets the first vertex set both bounds.
            low.fill(std::numeric_limits<double>::max());
            high.fill(std::numeric_limits<double>::lowest());
            for (index_t v = 0; v < nb_vertices; v++)
            {
                for (index_t axis = 0; axis < 3; axis++)
                {
                    low[axis] = std::min(low[axis], solid.point(v).value(axis));
                    high[axis] = std::max(high[axis], solid.point(v).value(axis));
                }
            }
            std::vector<std::pair<std::uint64_t, index_t>> keys(nb_vertices);
            for (index_t v = 0; v < nb_vertices; v++)
            {
                std::uint64_t key = 0;
                for (index_t axis = 0; axis < 3; axis++)
                {
                    const auto extent = high[axis] - low[axis];
                    // A flat axis (extent 0) maps every vertex to cell 0 instead of dividing by
                    // zero; otherwise t runs from 0 at low to 1 at high.
                    const auto t = extent > 0 ? (solid.point(v).value(axis) - low[axis]) / extent : 0.;
                    // t = 0.5 gives cell 1048575 after truncation. The shift by axis puts x bits
                    // at 0, 3, 6…, y at 1, 4…, z at 2, 5….
                    key |= spread_bits(static_cast<std::uint64_t>(t * morton_cells)) << axis;
                }
                keys[v] = {key, v};
            }
            // Pairs compare the key first, then the old index, so vertices with equal keys keep
            // their old relative order.
            std::sort(keys.begin(), keys.end());
            std::vector<index_t> order(nb_vertices);
            for (index_t v = 0; v < nb_vertices; v++)
            {
                order[v] = keys[v].second;
            }
            return order;
        }
    } // namespace

    std::unique_ptr<TetrahedralSolid<3>> spatially_ordered(const TetrahedralSolid<3>& solid)
    {
        const auto order = morton_order(solid);
        std::vector<index_t> new_vertex(order.size());
        for (index_t v = 0; v < order.size(); v++)
        {
            // Inverts the permutation: order {2, 0, 1} gives new_vertex {1, 2, 0}.
            new_vertex[order[v]] = v;
        }
        std::vector<std::pair<index_t, index_t>> tetrahedra(solid.nb_polyhedra());
        for (index_t t = 0; t < solid.nb_polyhedra(); t++)
        {
            index_t lowest = NO_ID;
            for (const auto vertex : solid.polyhedron_vertices(t))
            {
                lowest = std::min(lowest, new_vertex[vertex]);
            }
            // Ties on the lowest vertex fall back to the old tetrahedron index when sorted.
            tetrahedra[t] = {lowest, t};
        }
        std::sort(tetrahedra.begin(), tetrahedra.end());

        auto result = TetrahedralSolid<3>::create();
        auto builder = TetrahedralSolidBuilder<3>::create(*result);
        builder->create_vertices(static_cast<index_t>(order.size()));
        for (index_t v = 0; v < order.size(); v++)
        {
            // New vertex v takes the point of old vertex order[v].
            builder->set_point(v, solid.point(order[v]));
        }
        for (const auto& tetrahedron : tetrahedra)
        {
            const auto vertices = solid.polyhedron_vertices(tetrahedron.second);
            // Local vertex order is kept, so each tetrahedron's orientation is unchanged.
            builder->create_tetrahedron({new_vertex[vertices[0]], new_vertex[vertices[1]],
                new_vertex[vertices[2]], new_vertex[vertices[3]]});
        }
        // Run once every tetrahedron exists, in the new numbering.
        builder->compute_polyhedron_adjacencies();
        return result;
    }
} // namespace orvel
