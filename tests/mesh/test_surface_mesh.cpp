/*
 * Builds small closed and open surfaces, mostly from the eight corners of a 2 by 1 by 3 box, and
 * checks what the surface queries report about them. The helpers create the corners through any
 * builder in bit order, so a corner's bits are also its vertex index. They then add the six
 * quadrilateral faces, either whole or split into two triangles each. Adjacency queries are read
 * only after compute_polygon_adjacencies. Later tests cover edges with more than two polygons,
 * deletion with attribute renumbering, rejected input and a 2D surface.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/polygonal_surface.h"
#include "platform/mesh/polygonal_surface_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace orvel
{
    namespace
    {
        constexpr double tolerance = 1e-12;

        // Corner (bits x = 1, y = 2, z = 4) of the box [0, 2] x [0, 1] x [0, 3].
        Point3D box_corner(index_t bits)
        {
            // For bits 5 (x and z set) this gives (2, 0, 3); bits 0 is the origin and bits 7 the
            // far corner (2, 1, 3).
            return Point3D{
                {2. * (bits & 1), 1. * ((bits >> 1) & 1), 3. * ((bits >> 2) & 1)}};
        }

        // Faces of the box, counter-clockwise seen from outside.
        const std::array<std::array<index_t, 4>, 6> box_faces{{{0, 2, 3, 1},
                                                               {4, 5, 7, 6},
                                                               {0, 1, 5, 4},
                                                               {2, 6, 7, 3},
                                                               {0, 4, 6, 2},
                                                               {1, 3, 7, 5}}};

        template <typename Builder>
        void create_box_corners(Builder& builder)
        {
            // Points are created in bit order, so each vertex index equals its corner bits and
            // box_faces can use them directly.
            for (index_t bits = 0; bits < 8; bits++)
            {
                builder.create_point(box_corner(bits));
            }
        }

        std::unique_ptr<TriangulatedSurface3D> triangulated_box()
        {
            auto surface = TriangulatedSurface3D::create();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            create_box_corners(*builder);
            for (const auto& face : box_faces)
            {
                // Face k yields triangles 2k and 2k+1, both keeping the face orientation; face 1
                // (top, z = 3) becomes triangles 2 and 3.
                builder->create_triangle({face[0], face[1], face[2]});
                builder->create_triangle({face[0], face[2], face[3]});
            }
            // Adjacencies are filled here once; the tests below read them without recomputing.
            builder->compute_polygon_adjacencies();
            return surface;
        }

        std::unique_ptr<PolygonalSurface3D> polygonal_box()
        {
            auto surface = PolygonalSurface3D::create();
            auto builder = PolygonalSurfaceBuilder3D::create(*surface);
            create_box_corners(*builder);
            for (const auto& face : box_faces)
            {
                builder->create_polygon(face);
            }
            builder->compute_polygon_adjacencies();
            return surface;
        }

        void expect_closed_box(const SurfaceMesh3D& surface)
        {
            // Middle of the box; a vector from it to any corner points away from every face
            // meeting there, which is what outward means in the normal check.
            const Point3D center{{1., 0.5, 1.5}};
            for (index_t p = 0; p < surface.nb_polygons(); p++)
            {
                for (local_index_t e = 0; e < surface.nb_polygon_vertices(p); e++)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "polygon " << p << " edge " << int(e));
                    const PolygonEdge edge{p, e};
                    // A closed surface has a neighbour on every polygon edge; ASSERT stops this
                    // edge's checks, since across would otherwise be empty.
                    ASSERT_FALSE(surface.is_edge_on_border(edge));
                    const auto across = surface.polygon_adjacent_edge(edge);
                    ASSERT_TRUE(across);
                    // polygon_adjacent and polygon_adjacent_edge must agree on the neighbouring
                    // polygon.
                    EXPECT_EQ(across->polygon_id, surface.polygon_adjacent(edge).value());
                    // Consistently oriented neighbours run the edge the other way.
                    const auto ends = surface.polygon_edge_vertices(edge);
                    const auto other = surface.polygon_edge_vertices(*across);
                    EXPECT_EQ(ends[0], other[1]);
                    EXPECT_EQ(ends[1], other[0]);
                    // Linking must be symmetric: the neighbour's edge points back to p.
                    EXPECT_EQ(surface.polygon_adjacent(*across).value(), p);
                }
            }
            for (index_t v = 0; v < surface.nb_vertices(); v++)
            {
                SCOPED_TRACE(v);
                EXPECT_FALSE(surface.is_vertex_on_border(v));
                const auto normal = surface.polygon_vertex_normal(v);
                ASSERT_TRUE(normal);
                // Vertex normals are unit length whatever the areas of the faces around.
                EXPECT_NEAR(normal->length(), 1., tolerance);
                // Outward: from the center towards the corner.
                EXPECT_GT(normal->dot(Vector3D{center, surface.point(v)}), 0.);
            }
        }

        TEST(SurfaceMesh, ClosedTriangulatedBoxIsFullyLinkedWithOutwardNormals)
        {
            const auto surface = triangulated_box();
            EXPECT_EQ(surface->type_name(), "TriangulatedSurface3D");
            // Six faces split in two give 12 triangles.
            EXPECT_EQ(surface->nb_polygons(), 12u);
            expect_closed_box(*surface);
            // Triangle normals follow the vertex order.
            const auto normal = surface->triangle(0).normal();
            ASSERT_TRUE(normal);
            // Triangle 0 is (0, 2, 3) = (0,0,0), (0,1,0), (2,1,0); the cross product of its edges
            // from vertex 0 is (0, 0, -2), pointing down out of the bottom face z = 0.
            EXPECT_NEAR(normal->dot(Vector3D{{0., 0., -1.}}), 1., tolerance);
            // polygon_normal of the same triangle must give the same unit vector.
            EXPECT_NEAR(surface->polygon_normal(0)->dot(*normal), 1., tolerance);
        }

        TEST(SurfaceMesh, ClosedPolygonalBoxHasAreaWeightedVertexNormals)
        {
            const auto surface = polygonal_box();
            EXPECT_EQ(surface->type_name(), "PolygonalSurface3D");
            expect_closed_box(*surface);
            // At corner 0 the three faces around have areas 2 (z), 6 (y), 3 (x):
            // the sum of area vectors is -(3, 6, 2), of length 7.
            const auto normal = surface->polygon_vertex_normal(0);
            ASSERT_TRUE(normal);
            // The length is sqrt(9 + 36 + 4) = 7, so normalising gives these components; an
            // unweighted mean of the three face normals would give three equal components instead.
            EXPECT_NEAR(normal->value(0), -3. / 7., tolerance);
            EXPECT_NEAR(normal->value(1), -6. / 7., tolerance);
            EXPECT_NEAR(normal->value(2), -2. / 7., tolerance);
        }

        TEST(SurfaceMesh, VertexNormalIsEmptyWhereUndefined)
        {
            auto surface = TriangulatedSurface3D::create();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            create_box_corners(*builder);
            // Two copies of one triangle with opposite orientations: their
            // normals cancel. Vertex 4 has no triangle at all. Triangle
            // (5, 6, 7) has collinear points.
            builder->create_triangle({0, 1, 2});
            // Same vertices in reverse order, so the normals at 0, 1 and 2 sum to zero and no
            // direction can be normalised.
            builder->create_triangle({0, 2, 1});
            builder->set_point(7, Point3D{{4., 2., 6.}});
            builder->set_point(6, Point3D{{2., 1., 3.}});
            // Points 5, 6 and 7 lie on one line through the origin along (2, 1, 3), so triangle 2
            // has zero area and no normal.
            builder->set_point(5, Point3D{{0., 0., 0.}});
            builder->create_triangle({5, 6, 7});
            for (const index_t v : {0, 1, 2, 4, 5, 6, 7})
            {
                SCOPED_TRACE(v);
                EXPECT_FALSE(surface->polygon_vertex_normal(v));
            }
            EXPECT_FALSE(surface->polygon_normal(2));
            // Vertex 4 is in no triangle; an isolated vertex is not counted as a border vertex.
            EXPECT_TRUE(surface->is_vertex_isolated(4));
            EXPECT_FALSE(surface->is_vertex_on_border(4));
        }

        TEST(SurfaceMesh, OpenSquareHasBorders)
        {
            auto surface = TriangulatedSurface3D::create();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            for (index_t v = 0; v < 4; v++)
            {
                // v % 2 and v / 2 place vertex 0 at (0,0), 1 at (1,0), 2 at (0,1) and 3 at (1,1).
                builder->create_point(Point3D{{double(v % 2), double(v / 2), 0.}});
            }
            // Four triangles around the center 4 of the square 0, 1, 3, 2.
            builder->create_point(Point3D{{0.5, 0.5, 0.}});
            // Each triangle runs counter-clockwise seen from +z with the center at local index 2,
            // so polygons_around_vertex(4) lists local index 2 for all four.
            builder->create_triangle({0, 1, 4});
            builder->create_triangle({1, 3, 4});
            builder->create_triangle({3, 2, 4});
            builder->create_triangle({2, 0, 4});
            builder->compute_polygon_adjacencies();
            EXPECT_TRUE(surface->is_vertex_on_border(0));
            EXPECT_FALSE(surface->is_vertex_on_border(4));
            // Edge 0 of triangle 0 runs from 0 to 1, the bottom side of the square, which no other
            // triangle shares.
            EXPECT_TRUE(surface->is_edge_on_border({0, 0}));
            // Edge 1 of triangle 0 (1 to 4) is edge 2 of triangle 1 (4 to 1), run the other way.
            EXPECT_EQ(surface->polygon_adjacent({0, 1}).value(), 1u);
            EXPECT_EQ(surface->polygon_adjacent_edge({0, 1})->edge_id, 2);
            EXPECT_FALSE(surface->polygon_adjacent_edge({0, 0}));
            EXPECT_EQ(surface->polygons_around_vertex(4),
                      (PolygonsAroundVertex{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
            const auto normal = surface->polygon_vertex_normal(4);
            ASSERT_TRUE(normal);
            // All four triangles face +z, so the normal at the inner vertex is (0, 0, 1).
            EXPECT_NEAR(normal->value(2), 1., tolerance);
        }

        // Triangles around the edge 0-1 (three, then a fourth) and a pair
        // linked by hand: the edges of one vertex pair link two by two in
        // the order the polygons come, and a linked edge is kept.
        TEST(SurfaceMesh, EdgesSharedByMoreThanTwoPolygonsLinkInPairs)
        {
            auto surface = TriangulatedSurface3D::create();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            for (index_t v = 0; v < 6; v++)
            {
                // Points (v, v*v) lie on a parabola, so no three are collinear.
                builder->create_point(Point3D{{double(v), double(v * v), 0.}});
            }
            // Edge 0 runs from 0 to 1 in triangles 0 and 2 and from 1 to 0 in triangle 1.
            builder->create_triangle({0, 1, 2});
            builder->create_triangle({1, 0, 3});
            builder->create_triangle({0, 1, 4});
            builder->compute_polygon_adjacencies();
            // Triangles 0 and 1 pair up first; triangle 2 is left with no partner even though its
            // edge matches.
            EXPECT_EQ(surface->polygon_adjacent({0, 0}).value(), 1u);
            EXPECT_EQ(surface->polygon_adjacent({1, 0}).value(), 0u);
            EXPECT_FALSE(surface->polygon_adjacent({2, 0}));

            builder->create_triangle({1, 0, 5});
            // Edge 1 of triangle 0 (1 to 2) has no matching edge in triangle 3; this link is set
            // directly, and the recomputation must keep it.
            builder->set_polygon_adjacent({0, 1}, 3);
            builder->compute_polygon_adjacencies();
            // Triangle 3's edge 0 (1 to 0) now pairs with the one left over, triangle 2, while the
            // existing pair of triangles 0 and 1 stays.
            EXPECT_EQ(surface->polygon_adjacent({2, 0}).value(), 3u);
            EXPECT_EQ(surface->polygon_adjacent({3, 0}).value(), 2u);
            EXPECT_EQ(surface->polygon_adjacent({0, 0}).value(), 1u);
            EXPECT_EQ(surface->polygon_adjacent({0, 1}).value(), 3u);
            // The link set on triangle 0 is not mirrored, so triangle 3 keeps no neighbour on
            // edges 1 and 2.
            for (const auto polygon : {1u, 2u, 3u})
            {
                EXPECT_FALSE(surface->polygon_adjacent({polygon, 1}));
                EXPECT_FALSE(surface->polygon_adjacent({polygon, 2}));
            }
        }

        TEST(SurfaceMesh, DeletionKeepsAttributesAndAdjacenciesInStep)
        {
            auto surface = triangulated_box();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            auto ids = surface->polygon_attribute_manager()
                           .find_or_create_attribute<VariableAttribute, index_t>(
                               "id", NO_ID, {true, false});
            std::vector<PolygonVertices> old_vertices;
            for (index_t p = 0; p < surface->nb_polygons(); p++)
            {
                ids->set_value(p, p);
                // Vertices and ids are saved by old index, to compare after renumbering.
                old_vertices.push_back(surface->polygon_vertices(p));
            }
            // Remove the two triangles of the top face (4, 5, 7, 6).
            std::vector<bool> to_delete(12, false);
            // Triangles 2 and 3 are the two halves of the top face, box_faces entry 1.
            to_delete[2] = to_delete[3] = true;
            const auto old2new = builder->delete_polygons(to_delete);
            ASSERT_EQ(surface->nb_polygons(), 10u);
            // The attribute shrinks with the polygons, and each value follows its polygon to the
            // new index.
            ASSERT_EQ(ids->nb_values(), 10u);
            index_t nb_border{0};
            for (index_t old = 0; old < 12; old++)
            {
                // old2new maps each old polygon index to its new one, with NO_ID for deleted
                // polygons.
                if (old2new[old] == NO_ID)
                {
                    continue;
                }
                const auto p = old2new[old];
                EXPECT_EQ(ids->value(p), old);
                EXPECT_EQ(surface->polygon_vertices(p), old_vertices[old]);
                for (local_index_t e = 0; e < 3; e++)
                {
                    const auto adjacent = surface->polygon_adjacent({p, e});
                    if (!adjacent)
                    {
                        nb_border++;
                        continue;
                    }
                    // A link kept across deletion must point back to p through the neighbour's
                    // edge.
                    EXPECT_EQ(
                        surface->polygon_adjacent(
                            {*adjacent, surface->polygon_adjacent_edge({p, e})->edge_id}),
                        p);
                }
            }
            // The four sides of the removed top square become open edges.
            EXPECT_EQ(nb_border, 4u);
            // Corner 4 bounds the hole while corner 0 on the bottom does not;
            // delete_isolated_vertices below returns an old-to-new vertex map, which is the
            // identity when nothing is removed.
            EXPECT_TRUE(surface->is_vertex_on_border(4));
            EXPECT_FALSE(surface->is_vertex_on_border(0));
            // No vertex is isolated: nothing to delete.
            EXPECT_EQ(builder->delete_isolated_vertices(),
                      (std::vector<index_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        }

        TEST(SurfaceMesh, DeletingIsolatedVerticesRenumbersPolygons)
        {
            auto surface = PolygonalSurface3D::create();
            // The generic surface builder is enough here to add points and a quadrilateral.
            auto builder = SurfaceMeshBuilder3D::create(*surface);
            create_box_corners(*builder);
            builder->create_polygon({4, 5, 7, 6});
            // Only corners 4 to 7 are used, so they become 0 to 3 and the unused corners map to
            // NO_ID.
            EXPECT_EQ(builder->delete_isolated_vertices(),
                      (std::vector<index_t>{NO_ID, NO_ID, NO_ID, NO_ID, 0, 1, 2, 3}));
            // Polygon (4, 5, 7, 6) is rewritten through the map as (0, 1, 3, 2).
            EXPECT_EQ(surface->polygon_vertices(0), (PolygonVertices{0, 1, 3, 2}));
            // New vertex 3 keeps old corner 7's point (2, 1, 3).
            EXPECT_EQ(surface->point(3), box_corner(7));
            // Vertex 3 is at local index 2 of polygon 0.
            EXPECT_EQ(surface->polygons_around_vertex(3), (PolygonsAroundVertex{{0, 2}}));
        }

        TEST(SurfaceMesh, RefusesBadPolygonsAndChangesNothing)
        {
            auto surface = TriangulatedSurface3D::create();
            auto builder = TriangulatedSurfaceBuilder3D::create(*surface);
            create_box_corners(*builder);
            // A triangulated surface takes exactly three vertices per polygon, so four and two are
            // both refused.
            EXPECT_THROW(builder->create_polygon({0, 1, 2, 3}), QuenmarException);
            EXPECT_THROW(builder->create_polygon({0, 1}), QuenmarException);
            // Only vertices 0 to 7 exist.
            EXPECT_THROW(builder->create_triangle({0, 1, 8}), QuenmarException);
            // The refused calls added no polygon.
            EXPECT_EQ(surface->nb_polygons(), 0u);
            // create_triangle returns the new polygon's index.
            EXPECT_EQ(builder->create_triangle({0, 1, 2}), 0u);
            // A triangle has only edges 0 to 2.
            EXPECT_THROW(builder->set_polygon_adjacent({0, 3}, 0), QuenmarException);
            // Polygon 1 does not exist.
            EXPECT_THROW(builder->set_polygon_adjacent({0, 0}, 1), QuenmarException);
            EXPECT_THROW(builder->set_polygon_vertex({0, 0}, 8), QuenmarException);
            // The refused vertex change left triangle 0 as it was.
            EXPECT_EQ(surface->polygon_vertices(0), (PolygonVertices{0, 1, 2}));
        }

        TEST(SurfaceMesh, TwoDimensionalTrianglesHaveTheirPoints)
        {
            auto surface = TriangulatedSurface2D::create();
            auto builder = TriangulatedSurfaceBuilder2D::create(*surface);
            builder->create_point(Point2D{{0., 0.}});
            builder->create_point(Point2D{{2., 0.}});
            builder->create_point(Point2D{{0., 1.}});
            builder->create_triangle({0, 1, 2});
            EXPECT_EQ(surface->type_name(), "TriangulatedSurface2D");
            // Legs of 2 and 1 at a right angle give an area of 2 * 1 / 2 = 1.
            EXPECT_DOUBLE_EQ(surface->triangle(0).area(), 1.);
            // On a 2D surface, asking for a vertex normal throws.
            EXPECT_THROW(surface->polygon_vertex_normal(0), QuenmarException);
        }
    }  // namespace
}  // namespace orvel
