#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace orvel
{
    namespace test
    {
        inline constexpr double pi = 3.14159265358979323846;

        /// Vertices and counter-clockwise triangles of a planar mesh.
        struct PlanarMesh
        {
            std::vector<Point<2>> points;
            std::vector<std::array<index_t, 3>> triangles;
        };

        /// The unit disk in concentric rings: a centre vertex, then ring k
        /// (1 to nb_rings) of 6k vertices at radius k / nb_rings, each ring
        /// joined to the previous one by a strip walked in angle order.
        inline PlanarMesh ring_disk(index_t nb_rings)
        {
            PlanarMesh mesh;
            mesh.points.push_back(Point<2>{});
            index_t inner_start{0};
            index_t inner_count{1};
            for (index_t ring = 1; ring <= nb_rings; ring++)
            {
                const index_t outer_start = static_cast<index_t>(mesh.points.size());
                const index_t outer_count = 6 * ring;
                const double radius = static_cast<double>(ring) / nb_rings;
                for (index_t j = 0; j < outer_count; j++)
                {
                    const double angle = 2 * pi * j / outer_count;
                    mesh.points.push_back(
                        Point<2>{{radius * std::cos(angle), radius * std::sin(angle)}});
                }
                const auto outer = [&](index_t j) { return outer_start + j % outer_count; };
                const auto inner = [&](index_t j) { return inner_start + j % inner_count; };
                index_t a{0};
                index_t b{0};
                while (a < inner_count || b < outer_count)
                {
                    // Advance on the ring whose next vertex comes first in
                    // angle (compared exactly as fractions of a turn); the
                    // centre is a fan.
                    const bool outer_first = b < outer_count
                                             && (inner_count == 1 || a == inner_count
                                                 || (b + 1) * inner_count <= (a + 1) * outer_count);
                    if (outer_first)
                    {
                        mesh.triangles.push_back({inner(a), outer(b), outer(b + 1)});
                        b++;
                    }
                    else
                    {
                        mesh.triangles.push_back({inner(a), outer(b), inner(a + 1)});
                        a++;
                    }
                    if (inner_count == 1 && b == outer_count)
                    {
                        break;
                    }
                }
                inner_start = outer_start;
                inner_count = outer_count;
            }
            return mesh;
        }

        /// The rectangle [0, 1] x [0, 1] as a grid of nu x nv cells, each
        /// cut into two counter-clockwise triangles along alternating
        /// diagonals. With wrap_u, column nu is column 0 (a band closed in u).
        inline PlanarMesh grid(index_t nu, index_t nv, bool wrap_u = false)
        {
            PlanarMesh mesh;
            const index_t columns = wrap_u ? nu : nu + 1;
            for (index_t j = 0; j <= nv; j++)
            {
                for (index_t i = 0; i < columns; i++)
                {
                    mesh.points.push_back(
                        Point<2>{{static_cast<double>(i) / nu, static_cast<double>(j) / nv}});
                }
            }
            const auto id = [&](index_t i, index_t j) { return j * columns + i % columns; };
            for (index_t j = 0; j < nv; j++)
            {
                for (index_t i = 0; i < nu; i++)
                {
                    const auto a = id(i, j);
                    const auto b = id(i + 1, j);
                    const auto c = id(i + 1, j + 1);
                    const auto d = id(i, j + 1);
                    if ((i + j) % 2 == 0)
                    {
                        mesh.triangles.push_back({a, b, c});
                        mesh.triangles.push_back({a, c, d});
                    }
                    else
                    {
                        mesh.triangles.push_back({a, b, d});
                        mesh.triangles.push_back({b, c, d});
                    }
                }
            }
            return mesh;
        }

        /// Moves every vertex that is not on the unit circle by a random
        /// offset of at most `amount` per axis (small enough for the ring
        /// disk's spacing to keep every triangle counter-clockwise).
        inline void jitter_interior(PlanarMesh& mesh, double amount, unsigned seed)
        {
            std::mt19937 generator{seed};
            std::uniform_real_distribution<double> offset{-amount, amount};
            for (auto& point : mesh.points)
            {
                if (Vector<2>{point}.length() < 1. - 1e-9)
                {
                    point = Point<2>{
                        {point.value(0) + offset(generator), point.value(1) + offset(generator)}};
                }
            }
        }

        /// A 3D surface on the planar mesh, each vertex placed by `place`.
        inline std::unique_ptr<TriangulatedSurface<3>> lift(
            const PlanarMesh& mesh, const std::function<Point<3>(const Point<2>&)>& place)
        {
            auto surface = TriangulatedSurface<3>::create();
            auto builder = TriangulatedSurfaceBuilder<3>::create(*surface);
            for (const auto& point : mesh.points)
            {
                builder->create_point(place(point));
            }
            for (const auto& triangle : mesh.triangles)
            {
                builder->create_triangle(triangle);
            }
            builder->compute_polygon_adjacencies();
            return surface;
        }

        /// A surface with exactly these points and triangles.
        inline std::unique_ptr<TriangulatedSurface<3>> surface_of(
            const std::vector<Point<3>>& points,
            const std::vector<std::array<index_t, 3>>& triangles)
        {
            auto surface = TriangulatedSurface<3>::create();
            auto builder = TriangulatedSurfaceBuilder<3>::create(*surface);
            for (const auto& point : points)
            {
                builder->create_point(point);
            }
            for (const auto& triangle : triangles)
            {
                builder->create_triangle(triangle);
            }
            builder->compute_polygon_adjacencies();
            return surface;
        }
    } // namespace test
} // namespace orvel
