/*
 * Tests create_brep_from_tetrahedral_solid, which turns a tetrahedral solid into a model with one
 * Block bounded by Surfaces, Lines and Corners. Each test builds a solid from a fixture, a
 * structured lattice, a sheaf or a fan, converts it, and then checks the result in two ways.
 * expect_valid_model checks the rules every result must keep, and expect_counts or model_partition
 * checks how the boundary was cut. model_partition reduces a model to sets of sorted vertex lists,
 * so two models compare equal whatever the order or ids of their components. The threshold cases
 * show the sharp-angle argument choosing which edges separate Surfaces, and the last tests check
 * that bad input is refused with its message.
 */
#include <absl/strings/str_join.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/model/brep_from_solid.h"
#include "tests/basic/failure_message.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/fixtures/model_checker.h"
#include "tests/mesh/structured_solid.h"

namespace orvel
{
    namespace
    {
        /// Each component as the set of its elements, each element the sorted
        /// list of its vertices mapped through `vertex`: models that partition
        /// the same boundary the same way compare equal.
        using Partition = std::set<std::set<std::vector<index_t>>>;

        // Applies elements to each component and collects the results in a set, so component order
        // is lost and two components with identical element sets would fold into one entry.
        template <typename Range, typename Elements>
        Partition partition(const Range& components, const Elements& elements)
        {
            Partition result;
            for (const auto& component : components)
            {
                result.insert(elements(component));
            }
            return result;
        }

        struct ModelPartition
        {
            Partition surfaces;
            Partition lines;
            std::set<index_t> corners;
        };

        /// The partition of a model's boundary on the vertices of its (only)
        /// Block: to_vertex maps unique vertices to them.
        ModelPartition model_partition(const BRep& brep,
                                       const std::function<index_t(index_t)>& to_vertex)
        {
            // Maps each local vertex of the component to its unique vertex and then through
            // to_vertex, then sorts. A triangle or edge therefore compares equal whatever its
            // orientation or starting vertex.
            const auto key = [&](const ComponentID& id, auto vertices)
            {
                std::vector<index_t> result;
                for (const auto vertex : vertices)
                {
                    result.push_back(to_vertex(brep.unique_vertex({id, vertex})));
                }
                std::sort(result.begin(), result.end());
                return result;
            };
            ModelPartition result;
            result.surfaces =
                partition(brep.surfaces(),
                          [&](const Surface3D& surface)
                          {
                              std::set<std::vector<index_t>> triangles;
                              for (index_t p = 0; p < surface.mesh().nb_polygons(); p++)
                              {
                                  triangles.insert(key(surface.component_id(),
                                                       surface.mesh().polygon_vertices(p)));
                              }
                              return triangles;
                          });
            result.lines = partition(
                brep.lines(),
                [&](const Line3D& line)
                {
                    std::set<std::vector<index_t>> edges;
                    for (index_t e = 0; e < line.mesh().nb_edges(); e++)
                    {
                        edges.insert(key(line.component_id(), line.mesh().edge_vertices(e)));
                    }
                    return edges;
                });
            // A Corner has a single mesh vertex, local index 0, so corners are kept as a plain set
            // of vertices rather than as a partition.
            for (const auto& corner : brep.corners())
            {
                result.corners.insert(
                    to_vertex(brep.unique_vertex({corner.component_id(), 0})));
            }
            return result;
        }

        /// What every model made from a solid satisfies, whatever its
        /// partition: the checker's rules, the Block a copy of the solid on
        /// the same unique vertices, Lines ending at their Corners.
        void expect_valid_model(const BRep& brep, const TetrahedralSolid3D& solid)
        {
            // Joins every checker problem into the failure message, so all of them show at once.
            const auto problems = fixtures::check_model(brep);
            EXPECT_TRUE(problems.empty()) << absl::StrJoin(problems, "\n");
            // ASSERT rather than EXPECT, because blocks()[0] below needs the Block to exist.
            ASSERT_EQ(brep.nb_blocks(), 1u);
            const auto& block = brep.blocks()[0];
            const auto& mesh = block.mesh();
            EXPECT_EQ(mesh.type_name(), "TetrahedralSolid3D");
            // The Block must reproduce the solid vertex for vertex and tetrahedron for
            // tetrahedron, and unique vertex v must be Block vertex v. model_partition relies on
            // this when it is called with the identity as to_vertex.
            ASSERT_EQ(mesh.nb_vertices(), solid.nb_vertices());
            ASSERT_EQ(mesh.nb_polyhedra(), solid.nb_polyhedra());
            EXPECT_EQ(brep.nb_unique_vertices(), solid.nb_vertices());
            for (index_t v = 0; v < solid.nb_vertices(); v++)
            {
                ASSERT_EQ(mesh.point(v), solid.point(v));
                ASSERT_EQ(brep.unique_vertex({block.component_id(), v}), v);
            }
            for (index_t t = 0; t < solid.nb_polyhedra(); t++)
            {
                ASSERT_EQ(mesh.polyhedron_vertices(t), solid.polyhedron_vertices(t));
            }
            // Corners come by increasing vertex.
            index_t previous_corner{0};
            for (const auto& corner : brep.corners())
            {
                const auto vertex = brep.unique_vertex({corner.component_id(), 0});
                // The first Corner is exempt. Each later Corner needs a strictly greater vertex,
                // so a repeated vertex fails as well.
                EXPECT_TRUE(&corner == &brep.corners()[0] || vertex > previous_corner);
                previous_corner = vertex;
            }
            for (const auto& surface : brep.surfaces())
            {
                // Each Surface is incident to the single Block only, and each Line below to
                // exactly two Surfaces.
                EXPECT_EQ(brep.incidences(surface).size(), 1u);
                EXPECT_EQ(surface.mesh().type_name(), "TriangulatedSurface3D");
            }
            for (const auto& line : brep.lines())
            {
                EXPECT_EQ(brep.incidences(line).size(), 2u);
                const auto& curve = line.mesh();
                // A closed Line has as many edges as vertices, its last edge returning to vertex
                // 0. For it only vertex 0 is checked, and one Corner is expected.
                const bool closed = curve.nb_edges() == curve.nb_vertices();
                std::set<index_t> ends;
                // Checks the first and last local vertex. For example, an open curve of 4 vertices
                // checks vertices 0 and 3.
                for (const auto end : {index_t{0}, curve.nb_vertices() - 1})
                {
                    const auto unique = brep.unique_vertex({line.component_id(), end});
                    EXPECT_TRUE(brep.has_component_mesh_vertices(unique, "Corner"))
                        << "Line end " << end << " is not on a Corner";
                    ends.insert(unique);
                    if (closed)
                    {
                        break;
                    }
                }
                // Counts how often this Line appears among the incident Lines of all Corners. The
                // count must match the number of distinct end vertices: 1 for a closed Line, 2 for
                // an open one.
                index_t nb_corners{0};
                for (const auto& corner : brep.corners())
                {
                    const auto range = brep.incidences(corner);
                    nb_corners += std::count_if(range.begin(), range.end(),
                                                [&](const Line3D& other)
                                                { return &other == &line; });
                }
                EXPECT_EQ(nb_corners, ends.size());
            }
        }

        // Expected numbers of Surfaces, Lines and Corners, brace-initialised in that order.
        struct Counts
        {
            index_t surfaces;
            index_t lines;
            index_t corners;
        };

        void expect_counts(const BRep& brep, const Counts& counts)
        {
            EXPECT_EQ(brep.nb_surfaces(), counts.surfaces);
            EXPECT_EQ(brep.nb_lines(), counts.lines);
            EXPECT_EQ(brep.nb_corners(), counts.corners);
        }

        const TetrahedralSolid3D& block_solid(const BRep& brep)
        {
            // A dynamic_cast on a reference throws std::bad_cast if the Block mesh is of another
            // type.
            return dynamic_cast<const TetrahedralSolid3D&>(brep.blocks()[0].mesh());
        }

        // Rebuilding a box from its own Block mesh with the default threshold must give back the
        // fixture's 6 faces, 12 edges and 8 corners, cut along the same triangles and edges.
        TEST(BRepFromSolid, box_gives_back_the_fixture_partition)
        {
            for (const index_t n : {1u, 2u, 3u})
            {
                SCOPED_TRACE(n);
                const auto fixture =
                    fixtures::create_box({n, 2., Point3D{{-1., 5., 0.5}}});
                const auto& solid = block_solid(fixture);
                const auto brep = create_brep_from_tetrahedral_solid(solid);
                expect_valid_model(brep, solid);
                expect_counts(brep, {6, 12, 8});
                // The fixture's unique vertices back to its Block's vertices.
                const auto block_id = fixture.blocks()[0].id();
                // Maps each fixture unique vertex to its first Block vertex. Since the model is
                // built from that same Block mesh, both partitions then use the same vertex
                // numbers.
                const auto reference = model_partition(
                    fixture,
                    [&](index_t unique) {
                        return fixture.component_mesh_vertices(unique, block_id).front();
                    });
                const auto built =
                    model_partition(brep, [](index_t unique) { return unique; });
                EXPECT_EQ(built.surfaces, reference.surfaces);
                EXPECT_EQ(built.lines, reference.lines);
                EXPECT_EQ(built.corners, reference.corners);
                for (const auto& corner : brep.corners())
                {
                    // Each box Corner ends three Lines.
                    EXPECT_EQ(brep.incidences(corner).size(), 3u);
                }
            }
        }

        TEST(BRepFromSolid, threshold_decides_which_edges_separate_surfaces)
        {
            // The box's top face folded along its middle line y = 1 into two
            // slopes z = 2 + h y and z = 2 + h (2 - y), whose normals make
            // the angle 2 atan(h) = 20 degrees.
            auto solid = test::structured_tetrahedral_solid(2);
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            const double h = std::tan(10. * std::acos(-1.) / 180.);
            // Raises the three vertices of the middle row y = 1 of the top layer to z = 2 + h, for
            // i = 0, 1 and 2, which makes the ridge.
            for (index_t i = 0; i <= 2; i++)
            {
                builder->set_point(test::lattice_vertex(2, i, 1, 2),
                                   Point3D{{1. * i, 1., 2. + h}});
            }
            struct Case
            {
                double threshold;
                Counts counts;
            };
            // Below 20 degrees: the two slopes, the ridge between them, and
            // the top edges of the x faces cut at the ridge's ends. The slopes
            // meet the y faces at 80 degrees, the x and bottom faces at 90:
            // at 85 the y faces and the slopes make one Surface bounded by
            // two Lines on each x face and one on each bottom edge along x.
            for (const auto& c :
                 {Case{30., {6, 12, 8}}, Case{21., {6, 12, 8}}, Case{19., {7, 15, 10}},
                  Case{1., {7, 15, 10}}, Case{85., {4, 6, 4}}, Case{90.001, {1, 0, 0}},
                  Case{180., {1, 0, 0}}})
            {
                SCOPED_TRACE(c.threshold);
                const auto brep = create_brep_from_tetrahedral_solid(*solid, c.threshold);
                expect_valid_model(brep, *solid);
                expect_counts(brep, c.counts);
            }
        }

        // With 8 cells the rim turns by small steps, so the side stays one Surface bounded by two
        // closed rims. With 2 cells the rim has 8 segments, giving 8 side Surfaces plus top and
        // bottom, 8 vertical Lines plus 8 per rim, and 8 Corners per rim.
        TEST(BRepFromSolid, cylinder_side_is_one_surface_between_closed_lines)
        {
            struct Case
            {
                index_t cells;
                double threshold;
                Counts counts;
            };
            // The rim of n cells has 4n segments of about 90/n degrees: a
            // side Surface per segment above the threshold.
            for (const auto& c : {Case{8, default_sharp_angle_degrees, {3, 2, 2}},
                                  Case{2, 50., {3, 2, 2}},
                                  Case{2, default_sharp_angle_degrees, {10, 24, 16}}})
            {
                SCOPED_TRACE(c.cells);
                SCOPED_TRACE(c.threshold);
                const auto fixture = fixtures::create_cylinder({c.cells, 2., Point3D{}});
                const auto& solid = block_solid(fixture);
                const auto brep = create_brep_from_tetrahedral_solid(solid, c.threshold);
                expect_valid_model(brep, solid);
                expect_counts(brep, c.counts);
                // Only the two-Line cases have closed rims to check.
                if (c.counts.lines == 2)
                {
                    // Top and bottom rims, each closed on its one Corner.
                    for (const auto& line : brep.lines())
                    {
                        // A closed rim has 4n edges and 4n vertices. For 8 cells that is 32 of
                        // each.
                        EXPECT_EQ(line.mesh().nb_edges(), 4 * c.cells);
                        EXPECT_EQ(line.mesh().nb_vertices(), 4 * c.cells);
                    }
                    for (const auto& corner : brep.corners())
                    {
                        // A rim's Corner bounds only that rim.
                        EXPECT_EQ(brep.incidences(corner).size(), 1u);
                    }
                }
            }
        }

        // An empty solid is refused with an exact message. Angles below 0, above 180 and NaN are
        // refused with a message that only has to start with the function's sharp-angle prefix.
        TEST(BRepFromSolid, invalid_input_is_refused)
        {
            const auto empty = TetrahedralSolid3D::create();
            try
            {
                create_brep_from_tetrahedral_solid(*empty);
                // Reached only if no exception was thrown.
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_STREQ(exception.what(),
                             "[create_brep_from_tetrahedral_solid] The solid holds no "
                             "tetrahedron");
            }
            const auto solid = test::structured_tetrahedral_solid(1);
            for (const double angle :
                 {-1., 180.5, std::numeric_limits<double>::quiet_NaN()})
            {
                SCOPED_TRACE(angle);
                try
                {
                    create_brep_from_tetrahedral_solid(*solid, angle);
                    ADD_FAILURE() << "no exception";
                }
                catch (const QuenmarException& exception)
                {
                    // find returning 0 means the message starts with the prefix, whatever follows
                    // it.
                    EXPECT_EQ(
                        std::string{exception.what()}.find(
                            "[create_brep_from_tetrahedral_solid] The sharp angle "),
                        0u)
                        << exception.what();
                }
            }
        }

        TEST(BRepFromSolid, sheaf_edge_bounds_every_tetrahedron)
        {
            // Five tetrahedra around one edge, touching along it only: each
            // tetrahedron's triangles are four Surfaces and its own edges
            // five Lines; the shared edge is one Line on all of them.
            const index_t nb_tetrahedra{5};
            const auto solid = test::sheaf_tetrahedral_solid(nb_tetrahedra);
            const auto brep = create_brep_from_tetrahedral_solid(*solid);
            // With 5 tetrahedra: 20 Surfaces, 26 Lines, and 12 Corners, two per tetrahedron plus
            // the shared edge's two ends.
            expect_counts(brep, {4 * nb_tetrahedra, 5 * nb_tetrahedra + 1, 2 * nb_tetrahedra + 2});
            // Collects the distinct addresses of a range. Comparing that count with the range size
            // checks that no component is listed twice, and the count is returned.
            const auto distinct = [](auto range)
            {
                std::set<const void*> components;
                for (const auto& component : range)
                {
                    components.insert(&component);
                }
                EXPECT_EQ(components.size(), range.size());
                return components.size();
            };
            std::multiset<std::size_t> line_surfaces;
            for (const auto& line : brep.lines())
            {
                line_surfaces.insert(distinct(brep.incidences(line)));
            }
            // The shared edge borders two Surfaces of each tetrahedron, 10 in all. Every other
            // edge borders two.
            EXPECT_EQ(line_surfaces.count(2 * nb_tetrahedra), 1u);
            EXPECT_EQ(line_surfaces.count(2), 5 * nb_tetrahedra);
            std::multiset<std::size_t> corner_lines;
            for (const auto& corner : brep.corners())
            {
                corner_lines.insert(distinct(brep.incidences(corner)));
            }
            // The shared edge's ends: it and two edges per tetrahedron.
            EXPECT_EQ(corner_lines.count(2 * nb_tetrahedra + 1), 2u);
            // Every other Corner is a tetrahedron's own apex, ending three of its edges.
            EXPECT_EQ(corner_lines.count(3), 2 * nb_tetrahedra);
        }

        // A fan puts three tetrahedra on one facet. The second solid gains, as tetrahedron 6, a
        // copy of tetrahedron 4 with its vertices swapped in pairs. Both are refused with the
        // adjacency builder's message.
        TEST(BRepFromSolid, solids_that_are_not_volumes_are_refused)
        {
            // The linking of the Block's mesh refuses them: no model is built.
            const auto fan = test::fan_tetrahedral_solid(3);
            auto duplicated = test::structured_tetrahedral_solid(1);
            const auto vertices = duplicated->polyhedron_vertices(4);
            TetrahedralSolidBuilder3D::create(*duplicated)
                ->create_tetrahedron({vertices[1], vertices[0], vertices[3], vertices[2]});
            const std::string prefix = "[SolidMeshBuilder::compute_polyhedron_adjacencies] ";
            for (const auto& [solid, message] :
                 {std::pair{fan.get(), prefix + "Tetrahedra 0, 1 and 2 share one facet, "
                                                "which bounds two at most"},
                  std::pair{duplicated.get(), prefix + "Tetrahedra 4 and 6 have the same "
                                                       "vertices"}})
            {
                SCOPED_TRACE(message);
                // Init-capture of solid, because structured bindings cannot be captured directly
                // before C++20. failure_message's result is compared with the exact expected text.
                EXPECT_EQ(test::failure_message([solid = solid]
                                                { create_brep_from_tetrahedral_solid(*solid); }),
                          message);
            }
        }
    }  // namespace
}  // namespace orvel
