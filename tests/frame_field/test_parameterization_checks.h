/*
 * Test helpers for checking frame-field parameterizations. They fetch the corner-parameter and
 * singularity attributes from a component's attribute managers, and report whether any BRep
 * component mesh carries either attribute. PointMerger snaps points onto a uniform grid and merges
 * those within a tolerance, and distinct_points applies it to a point set. The remaining helpers
 * measure hexahedra in VTK vertex order: a scaled Jacobian for shape and a signed volume from six
 * tetrahedra.
 */
#pragma once

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "frame_field/detail/component_attributes.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/solid_facets.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/model/brep.h"

namespace orvel
{
    namespace test
    {
        template <index_t dimension>
        detail::ComponentAttributes<dimension> find_attributes(
            const AttributeManager& corners, const AttributeManager& flags)
        {
            // Each pointer is looked up separately, so corner data and singularity flags may live
            // on different managers (polyhedra and facets for a Block). The cast yields null when
            // the stored attribute has another value type, and also when the lookup returns null.
            detail::ComponentAttributes<dimension> attributes;
            attributes.corner_parameters = std::dynamic_pointer_cast<
                VariableAttribute<detail::CornerParameters<dimension>>>(
                corners.find_attribute_base(detail::corner_parameters_attribute_name));
            attributes.singularities = std::dynamic_pointer_cast<VariableAttribute<bool>>(
                flags.find_attribute_base(detail::singularities_attribute_name));
            return attributes;
        }

        /// The parameterization attributes registered on a Block mesh.
        inline detail::ComponentAttributes<3> block_attributes(const SolidMesh<3>& mesh)
        {
            auto attributes = find_attributes<3>(mesh.polyhedron_attribute_manager(),
                                                 mesh.facets().facet_attribute_manager());
            // EXPECT_TRUE only records a failure and does not stop the test, so callers still
            // receive the attributes and may get null pointers.
            EXPECT_TRUE(attributes.corner_parameters && attributes.singularities);
            return attributes;
        }
        inline detail::ComponentAttributes<2> surface_attributes(
            const SurfaceMesh<3>& mesh)
        {
            // On surfaces both attributes sit on the polygons, so the same manager is passed
            // twice.
            auto attributes = find_attributes<2>(mesh.polygon_attribute_manager(),
                                                 mesh.polygon_attribute_manager());
            EXPECT_TRUE(attributes.corner_parameters && attributes.singularities);
            return attributes;
        }
        inline detail::ComponentAttributes<1> line_attributes(const EdgedCurve<3>& mesh)
        {
            // On lines both attributes are attached to the edges.
            auto attributes = find_attributes<1>(mesh.edge_attribute_manager(),
                                                 mesh.edge_attribute_manager());
            EXPECT_TRUE(attributes.corner_parameters && attributes.singularities);
            return attributes;
        }

        /// Whether some component mesh holds either parameterization attribute.
        inline bool has_any_parameterization_attribute(const BRep& brep)
        {
            const auto holds = [](const AttributeManager& manager)
            {
                return manager.attribute_exists(
                           detail::corner_parameters_attribute_name) ||
                       manager.attribute_exists(detail::singularities_attribute_name);
            };
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.get_mesh();
                // Facets are only queried when enabled, because a Block's facet attributes are
                // read through mesh.facets().
                if (holds(mesh.polyhedron_attribute_manager()) ||
                    (mesh.are_facets_enabled() &&
                     holds(mesh.facets().facet_attribute_manager())))
                {
                    return true;
                }
            }
            for (const auto& surface : brep.surfaces())
            {
                if (holds(surface.get_mesh().polygon_attribute_manager()))
                {
                    return true;
                }
            }
            for (const auto& line : brep.lines())
            {
                if (holds(line.get_mesh().edge_attribute_manager()))
                {
                    return true;
                }
            }
            return false;
        }

        /// Merges points closer than `tolerance` (by a hash of their cell in
        /// a grid of that spacing, neighbouring cells included).
        class PointMerger
        {
        public:
            // Because of the division in cell(), tolerance must be nonzero.
            explicit PointMerger(double tolerance) : tolerance_(tolerance) {}

            /// Index of the merged point, a new one if none is close.
            index_t add(const Point3D& point)
            {
                // Two points within tolerance differ by at most tolerance on each axis, so their
                // floor indices differ by at most 1. Searching the 27 surrounding cells therefore
                // finds every candidate. The first match in scan order is returned, which is not
                // necessarily the nearest.
                const auto key = cell(point);
                for (int dx = -1; dx <= 1; dx++)
                {
                    for (int dy = -1; dy <= 1; dy++)
                    {
                        for (int dz = -1; dz <= 1; dz++)
                        {
                            const auto found =
                                cells_.find(Key{{key[0] + dx, key[1] + dy, key[2] + dz}});
                            if (found == cells_.end())
                            {
                                continue;
                            }
                            for (const auto index : found->second)
                            {
                                if (Vector3D{points_[index], point}.length() <=
                                    tolerance_)
                                {
                                    return index;
                                }
                            }
                        }
                    }
                }
                // A new point gets the next index and keeps its own coordinates, so later matches
                // snap onto the first representative of a cluster.
                const auto index = static_cast<index_t>(points_.size());
                points_.push_back(point);
                cells_[key].push_back(index);
                return index;
            }
            const std::vector<Point3D>& points() const { return points_; }

        private:
            using Key = std::array<long long, 3>;
            // With tolerance 0.1, the point (0.25, -0.05, 0) falls in cell (2, -1, 0), since
            // floor(2.5) = 2 and floor(-0.5) = -1.
            Key cell(const Point3D& point) const
            {
                Key key;
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    key[axis] = static_cast<long long>(
                        std::floor(point.value(axis) / tolerance_));
                }
                return key;
            }

            double tolerance_;
            std::vector<Point3D> points_;
            // Each grid cell holds the indices of representatives stored in it, in insertion
            // order.
            absl::flat_hash_map<Key, std::vector<index_t>> cells_;
        };

        // Representatives keep the vertex order of their first occurrence, so the result depends
        // on point order as well as tolerance.
        inline std::vector<Point3D> distinct_points(const PointSet<3>& points,
                                                    double tolerance)
        {
            PointMerger merger{tolerance};
            for (index_t v = 0; v < points.nb_vertices(); v++)
            {
                merger.add(points.point(v));
            }
            return merger.points();
        }

        /// Scaled Jacobian of a hexahedron in VTK order: the smallest, over
        /// its 8 corners, determinant of the three unit edge vectors leaving
        /// the corner, ordered so that a positive cube gives 1.
        inline double scaled_jacobian(const std::array<Point3D, 8>& corners)
        {
            // Neighbours of each corner along its local x, y, z directions.
            static constexpr std::array<std::array<index_t, 3>, 8> neighbours{
                {{1, 3, 4},
                 {2, 0, 5},
                 {3, 1, 6},
                 {0, 2, 7},
                 {7, 5, 0},
                 {4, 6, 1},
                 {5, 7, 2},
                 {6, 4, 3}}};
            // Starting at 1 caps the result at 1, which is the value for a right-angled corner.
            double smallest = 1.;
            for (index_t c = 0; c < 8; c++)
            {
                std::array<Vector3D, 3> edges;
                for (local_index_t k = 0; k < 3; k++)
                {
                    // For the unit cube with corner 0 at the origin, the x, y and z edges are
                    // (1,0,0), (0,1,0) and (0,0,1), giving a triple product of 1.
                    const Vector3D edge{corners[c], corners[neighbours[c][k]]};
                    const double length = edge.length();
                    // A zero-length edge stays the zero vector, which makes that corner's triple
                    // product 0 and marks the cell as degenerate.
                    edges[k] = length > 0 ? edge / length : edge;
                }
                smallest = std::min(smallest, edges[0].dot(edges[1].cross(edges[2])));
            }
            return smallest;
        }

        /// Volume of a hexahedron in VTK order, cut into six tetrahedra
        /// around its diagonal 0-6 (exact for a parallelepiped).
        inline double hexahedron_volume(const std::array<Point3D, 8>& corners)
        {
            // Every tetrahedron shares the diagonal 0-6 and uses one triangle of the fan
            // 1-2-3-7-4-5 around it. For the unit cube, the first one, (0,1,2,6), has a·(b×c) =
            // (1,0,0)·(1,-1,0) = 1, so its volume is 1/6, and the six together give 1.
            static constexpr std::array<std::array<index_t, 4>, 6> tetrahedra{
                {{0, 1, 2, 6},
                 {0, 2, 3, 6},
                 {0, 3, 7, 6},
                 {0, 7, 4, 6},
                 {0, 4, 5, 6},
                 {0, 5, 1, 6}}};
            double volume{0};
            for (const auto& t : tetrahedra)
            {
                const Vector3D a{corners[t[0]], corners[t[1]]};
                const Vector3D b{corners[t[0]], corners[t[2]]};
                const Vector3D c{corners[t[0]], corners[t[3]]};
                // The volumes are signed, so inverted parts subtract from the total instead of
                // adding to it.
                volume += a.dot(b.cross(c)) / 6.;
            }
            return volume;
        }
    }  // namespace test
}  // namespace orvel
