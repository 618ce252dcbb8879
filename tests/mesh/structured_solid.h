#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/geometry/tetrahedron.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"

namespace orvel
{
    namespace test
    {
        /// Vertex (i, j, k) of the lattice of n cubes per axis, x fastest.
        inline index_t lattice_vertex(index_t n, index_t i, index_t j, index_t k)
        {
            return i + (n + 1) * (j + (n + 1) * k);
        }

        /// The unit cube [0, n]^3 cut into n^3 cubes, each cut into the 6
        /// tetrahedra around its diagonal from corner (0,0,0) to (1,1,1) (the
        /// same diagonal everywhere, so the cut is conforming). Every
        /// tetrahedron is positively oriented. No adjacency is set.
        inline std::unique_ptr<TetrahedralSolid3D> structured_tetrahedral_solid(index_t n)
        {
            auto solid = TetrahedralSolid3D::create();
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->create_vertices((n + 1) * (n + 1) * (n + 1));
            for (index_t k = 0; k <= n; k++)
            {
                for (index_t j = 0; j <= n; j++)
                {
                    for (index_t i = 0; i <= n; i++)
                    {
                        builder->set_point(lattice_vertex(n, i, j, k),
                                           Point3D{{double(i), double(j), double(k)}});
                    }
                }
            }
            // Paths from corner 0 to corner 7 (bit 1 = x, 2 = y, 4 = z) along
            // the axes in each order; odd permutations are swapped to keep a
            // positive orientation.
            constexpr std::array<std::array<index_t, 3>, 6> orders{
                {{1, 2, 4}, {2, 4, 1}, {4, 1, 2}, {1, 4, 2}, {2, 1, 4}, {4, 2, 1}}};
            for (index_t k = 0; k < n; k++)
            {
                for (index_t j = 0; j < n; j++)
                {
                    for (index_t i = 0; i < n; i++)
                    {
                        const auto corner = [&](index_t bits)
                        {
                            return lattice_vertex(n, i + (bits & 1),
                                                  j + ((bits >> 1) & 1),
                                                  k + ((bits >> 2) & 1));
                        };
                        for (index_t o = 0; o < orders.size(); o++)
                        {
                            const auto& order = orders[o];
                            std::array<index_t, 4> tetrahedron{
                                corner(0), corner(order[0]), corner(order[0] | order[1]),
                                corner(7)};
                            if (o >= 3)
                            {
                                std::swap(tetrahedron[1], tetrahedron[2]);
                            }
                            builder->create_tetrahedron(tetrahedron);
                        }
                    }
                }
            }
            return solid;
        }

        /// n tetrahedra on the one triangle (0,0,0) (1,0,0) (0,1,0), their
        /// apexes (vertices 3 to n + 2) on a helix above it: every tetrahedron
        /// is positively oriented and the triangle's edges are on all of them.
        /// Not a volume for n > 2 (the triangle bounds two tetrahedra at most):
        /// computing its adjacencies is refused. No adjacency is set.
        inline std::unique_ptr<TetrahedralSolid3D> fan_tetrahedral_solid(index_t n)
        {
            auto solid = TetrahedralSolid3D::create();
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->create_point(Point3D{{0., 0., 0.}});
            builder->create_point(Point3D{{1., 0., 0.}});
            builder->create_point(Point3D{{0., 1., 0.}});
            for (index_t i = 0; i < n; i++)
            {
                const double angle = 0.01 * i;
                const auto apex = builder->create_point(
                    Point3D{{0.3 + 0.1 * std::cos(angle), 0.3 + 0.1 * std::sin(angle),
                             1. + i / double(n)}});
                builder->create_tetrahedron({0, 1, 2, apex});
            }
            return solid;
        }

        /// n tetrahedra around the one edge from (0,0,0) to (0,0,1) (vertices
        /// 0 and 1), in thin wedges side by side: tetrahedron i has the
        /// vertices 2 + 2i and 3 + 2i of its own, at angles 2 pi i / n and
        /// 2 pi (i + 1/2) / n around the edge. The tetrahedra touch along the
        /// edge only, every one is positively oriented, and the edge is on
        /// two boundary triangles of each. No adjacency is set.
        inline std::unique_ptr<TetrahedralSolid3D> sheaf_tetrahedral_solid(index_t n)
        {
            auto solid = TetrahedralSolid3D::create();
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            builder->create_point(Point3D{{0., 0., 0.}});
            builder->create_point(Point3D{{0., 0., 1.}});
            const double step = 2. * std::acos(-1.) / n;
            for (index_t i = 0; i < n; i++)
            {
                const double angle = step * i;
                const auto first =
                    builder->create_point(Point3D{{std::cos(angle), std::sin(angle), 0.3}});
                builder->create_point(
                    Point3D{{std::cos(angle + step / 2), std::sin(angle + step / 2), 0.7}});
                builder->create_tetrahedron({0, 1, first, first + 1});
            }
            return solid;
        }
    }  // namespace test
}  // namespace orvel
