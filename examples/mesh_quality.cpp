/*
 * Computes signed volumes of polyhedra and scaled Jacobians of hexahedra from their vertex
 * positions, and `solid_quality` sums these over a solid. Volumes come from triangle fans around
 * each facet's vertex mean, closed at the polyhedron's vertex mean. The Jacobian is the smallest
 * normalised triple product over the eight corners and the three principal axes.
 */
#include "examples/mesh_quality.h"

#include <algorithm>
#include <array>

namespace orvel
{
    namespace
    {
        double determinant(const Vector3D& a, const Vector3D& b, const Vector3D& c)
        {
            // Scalar triple product: six times the signed volume of the tetrahedron the three
            // vectors span, positive when they form a right-handed set.
            return a.dot(b.cross(c));
        }

        /// Determinant of the three directions, each normalised; 0 when one of
        /// them has no length.
        double scaled_determinant(const Vector3D& a, const Vector3D& b, const Vector3D& c)
        {
            const auto lengths = a.length() * b.length() * c.length();
            // Written negated so a NaN product also yields 0, like a zero-length vector.
            if (!(lengths > 1e-300))
            {
                return 0;
            }
            return determinant(a, b, c) / lengths;
        }

        Point3D vertex_mean(const SolidMesh<3>& solid, absl::Span<const index_t> vertices)
        {
            Vector3D sum;
            for (const auto vertex : vertices)
            {
                sum += Vector3D{solid.point(vertex)};
            }
            return Point3D{(sum * (1. / static_cast<double>(vertices.size()))).values()};
        }
    } // namespace

    double polyhedron_signed_volume(const SolidMesh<3>& solid, index_t polyhedron)
    {
        const auto centre = vertex_mean(solid, solid.polyhedron_vertices(polyhedron));
        double six_volume = 0;
        for (const auto& facet : solid.polyhedron_facets_vertices(polyhedron))
        {
            // Each facet edge (a, b) and the facet centre form a triangle; with the polyhedron
            // centre it closes a tetrahedron whose six-fold volume the determinant adds.
            const Vector3D to_facet_centre{centre, vertex_mean(solid, facet)};
            for (std::size_t k = 0; k < facet.size(); k++)
            {
                const Vector3D to_a{centre, solid.point(facet[k])};
                // The modulo wraps the last vertex back to the first, closing the facet's loop.
                const Vector3D to_b{centre, solid.point(facet[(k + 1) % facet.size()])};
                six_volume += determinant(to_a, to_b, to_facet_centre);
            }
        }
        return six_volume / 6.;
    }

    double hexahedron_scaled_jacobian(const SolidMesh<3>& solid, index_t hexahedron)
    {
        // For each corner, its three neighbours in a right-handed order.
        static constexpr std::array<std::array<local_index_t, 3>, 8> neighbours{{{1, 3, 4},
            {2, 0, 5}, {3, 1, 6}, {0, 2, 7}, {7, 5, 0}, {4, 6, 1}, {5, 7, 2}, {6, 4, 3}}};
        std::array<Point3D, 8> corners;
        for (local_index_t v = 0; v < 8; v++)
        {
            corners[v] = solid.point(solid.polyhedron_vertex({hexahedron, v}));
        }
        // Sums the four parallel edges from each minus corner to its plus corner; on the unit cube
        // the first axis gives (4, 0, 0).
        const auto axis = [&corners](std::array<local_index_t, 4> plus,
                              std::array<local_index_t, 4> minus) {
            Vector3D sum;
            for (local_index_t k = 0; k < 4; k++)
            {
                sum += Vector3D{corners[minus[k]], corners[plus[k]]};
            }
            return sum;
        };
        // The centre's value, from the three principal axes, is the starting minimum.
        auto worst = scaled_determinant(axis({1, 2, 5, 6}, {0, 3, 4, 7}),
            axis({2, 3, 6, 7}, {1, 0, 5, 4}), axis({4, 5, 6, 7}, {0, 1, 2, 3}));
        for (local_index_t v = 0; v < 8; v++)
        {
            const auto& around = neighbours[v];
            // Corner v's three edges, in the table's right-handed order, so a cube corner gives
            // exactly 1.
            worst = std::min(worst, scaled_determinant(Vector3D{corners[v], corners[around[0]]},
                                        Vector3D{corners[v], corners[around[1]]},
                                        Vector3D{corners[v], corners[around[2]]}));
        }
        return worst;
    }

    SolidQuality solid_quality(const SolidMesh<3>& solid, const std::vector<bool>& counted)
    {
        SolidQuality quality;
        for (index_t p = 0; p < solid.nb_polyhedra(); p++)
        {
            // When `counted` is not empty it must hold a flag for every polyhedron.
            if (!counted.empty() && !counted[p])
            {
                continue;
            }
            // Every counted polyhedron adds volume, tetrahedra included: a tetrahedron of 1/6 plus
            // a unit cube sum to 7/6.
            quality.volume += polyhedron_signed_volume(solid, p);
            // Only eight-vertex polyhedra enter the hexahedron figures.
            if (solid.nb_polyhedron_vertices(p) != 8)
            {
                continue;
            }
            quality.nb_hexahedra++;
            const auto jacobian = hexahedron_scaled_jacobian(solid, p);
            quality.worst_scaled_jacobian = std::min(quality.worst_scaled_jacobian, jacobian);
            // Zero (a degenerate corner) and NaN are counted as inverted along with negative
            // values.
            if (!(jacobian > 0))
            {
                quality.nb_inverted++;
            }
        }
        return quality;
    }
} // namespace orvel
