#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    namespace test
    {
        /// How far a map of a surface's vertices is from conformal.
        struct MapQuality
        {
            double max_angle_error{0};  // radians, over every triangle corner
            double mean_angle_error{0}; // radians
            index_t nb_flipped{0};      // triangles not counter-clockwise in the map
            double min_scale{1e300};    // edge length in the map over length on the surface
            double max_scale{0};
        };

        /// Compares each corner angle of each triangle on the surface with
        /// the signed angle of the same corner in the map (a flipped triangle
        /// gives negative map angles, so also a large error).
        inline MapQuality map_quality(
            const TriangulatedSurface<3>& surface, const VariableAttribute<Point<2>>& map)
        {
            MapQuality quality;
            double angle_error_sum{0};
            for (index_t t = 0; t < surface.nb_polygons(); t++)
            {
                const auto vertices = surface.polygon_vertices(t);
                for (local_index_t j = 0; j < 3; j++)
                {
                    const auto a = vertices[j];
                    const auto b = vertices[(j + 1) % 3];
                    const auto c = vertices[(j + 2) % 3];
                    const Vector<3> ab{surface.point(a), surface.point(b)};
                    const Vector<3> ac{surface.point(a), surface.point(c)};
                    const double angle = std::atan2(ab.cross(ac).length(), ab.dot(ac));
                    const Vector<2> map_ab{map.value(a), map.value(b)};
                    const Vector<2> map_ac{map.value(a), map.value(c)};
                    const double cross =
                        map_ab.value(0) * map_ac.value(1) - map_ab.value(1) * map_ac.value(0);
                    const double map_angle = std::atan2(cross, map_ab.dot(map_ac));
                    const double error = std::fabs(map_angle - angle);
                    quality.max_angle_error = std::max(quality.max_angle_error, error);
                    angle_error_sum += error;
                    const double scale = map_ab.length() / ab.length();
                    quality.min_scale = std::min(quality.min_scale, scale);
                    quality.max_scale = std::max(quality.max_scale, scale);
                    if (j == 0 && !(cross > 0))
                    {
                        quality.nb_flipped++;
                    }
                }
            }
            quality.mean_angle_error = angle_error_sum / (3. * surface.nb_polygons());
            return quality;
        }

        /// The largest distance between a map and the similarity z -> a z + b
        /// closest to it in least squares, z = x + i y the vertices' positions
        /// in the plane of a planar surface.
        inline double similarity_misfit(
            const std::vector<Point<2>>& plane, const VariableAttribute<Point<2>>& map)
        {
            using Complex = std::complex<double>;
            const auto count = static_cast<index_t>(plane.size());
            const auto z = [&](index_t v) { return Complex{plane[v].value(0), plane[v].value(1)}; };
            const auto w = [&](index_t v) {
                return Complex{map.value(v).value(0), map.value(v).value(1)};
            };
            Complex z_mean{0};
            Complex w_mean{0};
            for (index_t v = 0; v < count; v++)
            {
                z_mean += z(v);
                w_mean += w(v);
            }
            z_mean /= static_cast<double>(count);
            w_mean /= static_cast<double>(count);
            Complex product{0};
            double norm{0};
            for (index_t v = 0; v < count; v++)
            {
                product += std::conj(z(v) - z_mean) * (w(v) - w_mean);
                norm += std::norm(z(v) - z_mean);
            }
            const Complex a = product / norm;
            double misfit{0};
            for (index_t v = 0; v < count; v++)
            {
                misfit = std::max(misfit, std::abs(w(v) - w_mean - a * (z(v) - z_mean)));
            }
            return misfit;
        }

        /// Conformal energy of the triangles around a vertex, written as
        /// Dirichlet energy minus mapped area, sum_t area_t (|J|^2 / 2 -
        /// det J) with J the map's Jacobian on the triangle: another form of
        /// the LSCM energy, which the map minimises over its free vertices.
        inline double local_conformal_energy(const TriangulatedSurface<3>& surface,
            const VariableAttribute<Point<2>>& map, index_t vertex)
        {
            double energy{0};
            for (const auto& corner : surface.polygons_around_vertex(vertex))
            {
                const auto vertices = surface.polygon_vertices(corner.polygon_id);
                const auto& origin = surface.point(vertices[0]);
                const Vector<3> e1{origin, surface.point(vertices[1])};
                const Vector<3> e2{origin, surface.point(vertices[2])};
                const auto normal = e1.cross(e2);
                const double area = normal.length() / 2;
                // Orthonormal frame of the triangle's plane, same orientation.
                const auto x = e1.normalize();
                const auto y = normal.normalize().cross(x);
                // Columns: the triangle's edges in the frame, then in the map.
                const std::array<double, 4> q{e1.dot(x), e2.dot(x), e1.dot(y), e2.dot(y)};
                const Vector<2> m1{map.value(vertices[0]), map.value(vertices[1])};
                const Vector<2> m2{map.value(vertices[0]), map.value(vertices[2])};
                const double det_q = q[0] * q[3] - q[1] * q[2];
                // J = M Q^-1 with M = [m1 m2], Q = [q1 q2] (2 x 2 each).
                const std::array<double, 4> inverse{
                    q[3] / det_q, -q[1] / det_q, -q[2] / det_q, q[0] / det_q};
                const std::array<double, 4> jacobian{
                    m1.value(0) * inverse[0] + m2.value(0) * inverse[2],
                    m1.value(0) * inverse[1] + m2.value(0) * inverse[3],
                    m1.value(1) * inverse[0] + m2.value(1) * inverse[2],
                    m1.value(1) * inverse[1] + m2.value(1) * inverse[3]};
                const double frobenius2 = jacobian[0] * jacobian[0] + jacobian[1] * jacobian[1]
                                          + jacobian[2] * jacobian[2] + jacobian[3] * jacobian[3];
                const double det_j = jacobian[0] * jacobian[3] - jacobian[1] * jacobian[2];
                energy += area * (frobenius2 / 2 - det_j);
            }
            return energy;
        }
    } // namespace test
} // namespace orvel
