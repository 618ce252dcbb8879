#include "examples/distinct_cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "platform/geometry/distance.h"

namespace orvel
{
    namespace
    {
        bool same_corners(const CellCorners& a, const CellCorners& b, double tolerance)
        {
            if (a.size() != b.size())
            {
                return false;
            }
            // Each corner of a takes its own corner of b: a cell with
            // collapsed corners does not match one without.
            absl::InlinedVector<bool, 8> taken(b.size(), false);
            for (const auto& corner : a)
            {
                bool matched = false;
                for (std::size_t k = 0; k < b.size() && !matched; k++)
                {
                    if (!taken[k] && point_point_distance(corner, b[k]) <= tolerance)
                    {
                        taken[k] = true;
                        matched = true;
                    }
                }
                if (!matched)
                {
                    return false;
                }
            }
            return true;
        }
    }  // namespace

    std::vector<bool> first_of_each_cell(index_t nb_cells, double tolerance,
                                         absl::FunctionRef<CellCorners(index_t)> corners_of)
    {
        if (!(tolerance > 0) || !std::isfinite(tolerance))
        {
            throw std::invalid_argument{
                "[first_of_each_cell] The tolerance must be a positive "
                "finite number, got " +
                std::to_string(tolerance)};
        }
        // Matching cells have centres closer than the tolerance along every
        // axis: with buckets of that width, a copy lies in its first's bucket
        // or in one of the 26 around it, whatever the round-off. Keys stay
        // doubles so that no coordinate overflows an integer.
        using Key = std::array<double, 3>;
        // Sized for every cell by its constructor, so that it never grows:
        // Abseil's map left half-grown by std::bad_alloc crashes when it is
        // destroyed, while a failing constructor leaves nothing behind and
        // the caller receives std::bad_alloc. 8/7 of the cells: the map fills
        // up to 7/8 of its capacity before it grows.
        absl::flat_hash_map<Key, absl::InlinedVector<index_t, 1>> buckets(
            static_cast<std::size_t>(nb_cells) + nb_cells / 7 + 8);
        std::vector<bool> first(nb_cells, false);
        for (index_t cell = 0; cell < nb_cells; cell++)
        {
            const auto corners = corners_of(cell);
            Vector3D sum;
            for (const auto& corner : corners)
            {
                sum += Vector3D{corner};
            }
            Key key;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                const auto centre = sum.value(axis) / static_cast<double>(corners.size());
                // + 0. turns -0. into 0., which compares and hashes alike.
                key[axis] = std::floor(centre / tolerance) + 0.;
            }
            bool repeated = false;
            for (int offset = 0; offset < 27 && !repeated; offset++)
            {
                const Key around{key[0] + (offset % 3 - 1), key[1] + (offset / 3 % 3 - 1),
                                 key[2] + (offset / 9 - 1)};
                const auto found = buckets.find(around);
                if (found == buckets.end())
                {
                    continue;
                }
                repeated =
                    std::any_of(found->second.begin(), found->second.end(),
                                [&](index_t other)
                                { return same_corners(corners, corners_of(other), tolerance); });
            }
            if (!repeated)
            {
                first[cell] = true;
                buckets[key].push_back(cell);
            }
        }
        return first;
    }

    std::vector<bool> first_of_each_point(const PointSet<3>& mesh, double tolerance)
    {
        return first_of_each_cell(mesh.nb_vertices(), tolerance,
                                  [&mesh](index_t vertex)
                                  { return CellCorners{mesh.point(vertex)}; });
    }

    std::vector<bool> first_of_each_edge(const EdgedCurve<3>& mesh, double tolerance)
    {
        return first_of_each_cell(mesh.nb_edges(), tolerance,
                                  [&mesh](index_t edge)
                                  {
                                      const auto& ends = mesh.edge_vertices(edge);
                                      return CellCorners{mesh.point(ends[0]), mesh.point(ends[1])};
                                  });
    }

    std::vector<bool> first_of_each_polygon(const SurfaceMesh<3>& mesh, double tolerance)
    {
        return first_of_each_cell(
            mesh.nb_polygons(), tolerance,
            [&mesh](index_t polygon)
            {
                CellCorners corners;
                for (local_index_t k = 0; k < mesh.nb_polygon_vertices(polygon); k++)
                {
                    corners.push_back(mesh.point(mesh.polygon_vertex({polygon, k})));
                }
                return corners;
            });
    }

    std::vector<bool> first_of_each_polyhedron(const SolidMesh<3>& mesh, double tolerance)
    {
        return first_of_each_cell(
            mesh.nb_polyhedra(), tolerance,
            [&mesh](index_t polyhedron)
            {
                CellCorners corners;
                for (local_index_t k = 0; k < mesh.nb_polyhedron_vertices(polyhedron); k++)
                {
                    corners.push_back(mesh.point(mesh.polyhedron_vertex({polyhedron, k})));
                }
                return corners;
            });
    }

    index_t nb_first(const std::vector<bool>& first)
    {
        return static_cast<index_t>(std::count(first.begin(), first.end(), true));
    }
}  // namespace orvel
