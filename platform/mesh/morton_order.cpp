/*
 * Computes a Z-order permutation of 3D points and builds a renumbered copy of a tetrahedral solid
 * from it. morton_order scales each point into the points' bounding box and cuts each axis into
 * 21-bit steps. It interleaves the three steps with spread_bits into one 64-bit key and sorts
 * (key, index) pairs. morton_ordered passes the solid's points through morton_order and inverts
 * that permutation to map old vertex indices to new ones. It then sorts tetrahedra by their lowest
 * new vertex and rebuilds the solid through a builder.
 */
#include "platform/mesh/morton_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/geometry/bounding_box.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    namespace
    {
        constexpr index_t bits_per_axis = 21;
        // 2^21 - 1 = 2097151 is the largest 21-bit value, so three interleaved axes use only bits
        // 0 to 62 of the key.
        constexpr std::uint64_t steps_per_axis = (std::uint64_t{1} << bits_per_axis) - 1;

        // The 21 low bits of x moved to every third bit (bit k to bit 3k).
        std::uint64_t spread_bits(std::uint64_t x)
        {
            x &= steps_per_axis;
            x = (x | x << 32) & 0x1f00000000ffffULL;
            x = (x | x << 16) & 0x1f0000ff0000ffULL;
            x = (x | x << 8) & 0x100f00f00f00f00fULL;
            x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
            x = (x | x << 2) & 0x1249249249249249ULL;
            return x;
        }
    }  // namespace

    std::vector<index_t> morton_order(absl::Span<const Point3D> points)
    {
        BoundingBox<3> box;
        for (const auto& point : points)
        {
            box.add_point(point);
        }
        std::vector<std::pair<std::uint64_t, index_t>> keys(points.size());
        for (index_t p = 0; p < points.size(); p++)
        {
            std::uint64_t key = 0;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                const auto low = box.min().value(axis);
                const auto extent = box.max().value(axis) - low;
                const auto t = extent > 0 ? (points[p].value(axis) - low) / extent : 0.;
                // Written so that NaN (from a non-finite coordinate) gives 0.
                const auto clamped = t > 0 ? std::min(t, 1.) : 0.;
                // The cast truncates: t = 1 gives 2097151 (all 21 bits set), and t = 0.5 gives
                // 1048575 (from 1048575.5).
                const auto step = static_cast<std::uint64_t>(clamped * steps_per_axis);
                // Shifting by the axis puts x at bits 0, 3, 6 and so on, y one bit above them and
                // z two above.
                key |= spread_bits(step) << axis;
            }
            keys[p] = {key, p};
        }
        // Pairs compare by key and then by index, so points with equal keys stay in input order.
        std::sort(keys.begin(), keys.end());
        std::vector<index_t> order(points.size());
        for (index_t p = 0; p < points.size(); p++)
        {
            order[p] = keys[p].second;
        }
        return order;
    }

    std::unique_ptr<TetrahedralSolid<3>> morton_ordered(const TetrahedralSolid<3>& solid)
    {
        std::vector<Point3D> points(solid.nb_vertices());
        for (index_t v = 0; v < solid.nb_vertices(); v++)
        {
            points[v] = solid.point(v);
        }
        const auto order = morton_order(points);
        std::vector<index_t> new_vertex(order.size());
        for (index_t v = 0; v < order.size(); v++)
        {
            // Inverts the permutation: order = {2, 0, 1} gives new_vertex = {1, 2, 0}, which maps
            // each old index to its new one.
            new_vertex[order[v]] = v;
        }
        // (lowest new vertex, old tetrahedron): sorting keeps ties in input order.
        std::vector<std::pair<index_t, index_t>> tetrahedra(solid.nb_polyhedra());
        for (index_t t = 0; t < solid.nb_polyhedra(); t++)
        {
            // NO_ID only survives if the tetrahedron lists no vertex; any real index is smaller
            // under std::min.
            index_t lowest = NO_ID;
            for (const auto vertex : solid.polyhedron_vertices(t))
            {
                lowest = std::min(lowest, new_vertex[vertex]);
            }
            tetrahedra[t] = {lowest, t};
        }
        std::sort(tetrahedra.begin(), tetrahedra.end());

        auto result = TetrahedralSolid<3>::create();
        auto builder = TetrahedralSolidBuilder<3>::create(*result);
        builder->create_vertices(static_cast<index_t>(order.size()));
        for (index_t v = 0; v < order.size(); v++)
        {
            builder->set_point(v, points[order[v]]);
        }
        for (const auto& tetrahedron : tetrahedra)
        {
            const auto vertices = solid.polyhedron_vertices(tetrahedron.second);
            builder->create_tetrahedron({new_vertex[vertices[0]], new_vertex[vertices[1]],
                                         new_vertex[vertices[2]], new_vertex[vertices[3]]});
        }
        // Adjacencies are computed once, after every tetrahedron has been created.
        builder->compute_polyhedron_adjacencies();
        return result;
    }
}  // namespace orvel
