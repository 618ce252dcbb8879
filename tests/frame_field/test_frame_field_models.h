#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "frame_field/frame.h"

#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/model/brep_builder.h"

namespace orvel
{
    namespace test
    {
        /// Angle (degrees) between a unit direction and the nearest frame
        /// axis, either way round.
        inline double angle_to_nearest_axis(const Frame<3>& frame, const Vector3D& direction)
        {
            double best{0};
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                const auto& d = frame.direction(axis);
                best = std::max(best, std::fabs(d.dot(direction)) / d.length());
            }
            return std::acos(std::min(1., best)) * 180. / 3.14159265358979323846;
        }

        /// Points of the unit tetrahedron, positively oriented.
        inline const std::array<Point3D, 4>& unit_tetrahedron_points()
        {
            static const std::array<Point3D, 4> points{Point3D{{0., 0., 0.}},
                Point3D{{1., 0., 0.}}, Point3D{{0., 1., 0.}}, Point3D{{0., 0., 1.}}};
            return points;
        }

        /// Outward facets of the unit tetrahedron, as the local facets of
        /// SolidMesh: facet f is opposite vertex f.
        inline const std::array<std::array<index_t, 3>, 4>& unit_tetrahedron_facets()
        {
            static const std::array<std::array<index_t, 3>, 4> facets{
                {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}};
            return facets;
        }

        /// A Surface of one triangle on three vertices of the tetrahedron,
        /// with points of its own (they decide its normal).
        struct SurfaceTriangle
        {
            std::array<index_t, 3> vertices;
            std::array<Point3D, 3> points;
        };

        /// The facet of the tetrahedron as a Surface triangle, its points
        /// scaled by `scale`.
        inline SurfaceTriangle facet_triangle(index_t facet, double scale = 1.)
        {
            SurfaceTriangle triangle;
            triangle.vertices = unit_tetrahedron_facets()[facet];
            for (index_t k = 0; k < 3; k++)
            {
                triangle.points[k] = unit_tetrahedron_points()[triangle.vertices[k]] * scale;
            }
            return triangle;
        }

        /// A model of one Block holding the unit tetrahedron on unique
        /// vertices 0 to 3, no Corner and no Line, and one Surface per given
        /// triangle, its vertices on the unique vertices of the Block
        /// vertices it names.
        inline BRep create_tetrahedron_model(const std::vector<SurfaceTriangle>& surfaces = {})
        {
            BRep brep;
            BRepBuilder builder{brep};
            builder.create_unique_vertices(4);
            const auto& block = builder.add_block();
            {
                auto mesh_builder = SolidMeshBuilder<3>::create(builder.block_mesh(block));
                for (const auto& point : unit_tetrahedron_points())
                {
                    mesh_builder->create_point(point);
                }
                mesh_builder->create_tetrahedron({0, 1, 2, 3});
            }
            for (index_t v = 0; v < 4; v++)
            {
                builder.set_unique_vertex({{"Block", block}, v}, v);
            }
            for (const auto& triangle : surfaces)
            {
                const auto& surface = builder.add_surface();
                auto mesh_builder =
                    SurfaceMeshBuilder<3>::create(builder.surface_mesh(surface));
                for (index_t k = 0; k < 3; k++)
                {
                    mesh_builder->create_point(triangle.points[k]);
                    builder.set_unique_vertex({{"Surface", surface}, k}, triangle.vertices[k]);
                }
                mesh_builder->create_triangle({0, 1, 2});
                builder.add_boundary_relationship(brep.surface(surface), brep.block(block));
            }
            return brep;
        }
    } // namespace test
} // namespace orvel
