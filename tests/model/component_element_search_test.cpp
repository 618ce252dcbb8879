/*
 * Tests two lookups on the two-block box fixture: from a Surface polygon to the Block polyhedron
 * facets with the same unique vertices, and from a Line edge to the matching Surface polygon
 * edges. Each helper runs the lookup for every polygon or edge. It checks the number of matches,
 * that each found vertex maps to the same unique vertex as the input vertex at the same position,
 * and that the found vertices belong to the found facet or edge. Boundary relations expect one
 * match, embedded ones two, and unrelated components none.
 */
#include <gtest/gtest.h>

#include "platform/mesh/solid_mesh.h"
#include "platform/model/block_polyhedron_facet.h"
#include "platform/model/surface_polygon_edge.h"
#include "tests/fixtures/brep_fixtures.h"

namespace orvel
{
    namespace
    {
        // Vertices of different meshes are matched by comparing the unique vertices they map to.
        index_t unique(const BRep& brep, const ComponentID& component, index_t vertex)
        {
            return brep.unique_vertex({component, vertex});
        }

        /// Checks every polygon of the Surface against one Block: the
        /// expected number of facets, each listing the polygon's unique
        /// vertices in order, each a facet of its polyhedron.
        void check_polygons(
            const BRep& brep, const Block3D& block, const Surface3D& surface, index_t expected)
        {
            const auto& mesh = surface.mesh();
            for (index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++)
            {
                const auto facets =
                    block_vertices_from_surface_polygon(brep, block, surface, polygon);
                ASSERT_EQ(facets.size(), expected) << "polygon " << polygon;
                for (const auto& facet : facets)
                {
                    const auto on_facet =
                        block.mesh().polyhedron_facet_vertices(facet.polyhedron_facet);
                    // Surface polygons are triangles here, so each facet has three vertices to
                    // compare in order.
                    for (index_t k = 0; k < 3; k++)
                    {
                        EXPECT_EQ(unique(brep, block.component_id(), facet.vertices[k]),
                            unique(
                                brep, surface.component_id(), mesh.polygon_vertex({polygon, k})));
                        EXPECT_NE(std::find(on_facet.begin(), on_facet.end(), facet.vertices[k]),
                            on_facet.end());
                    }
                    // A facet on the Block's border has only one polyhedron, hence one match.
                    // Facets of an embedded Surface lie inside the Block and match twice. When
                    // expected is 0, this loop never runs.
                    EXPECT_EQ(block.mesh().is_polyhedron_facet_on_border(facet.polyhedron_facet),
                        expected == 1);
                }
            }
        }

        void check_line_edges(
            const BRep& brep, const Surface3D& surface, const Line3D& line, index_t expected)
        {
            const auto& curve = line.mesh();
            for (index_t edge = 0; edge < curve.nb_edges(); edge++)
            {
                const auto edges = surface_vertices_from_line_edge(brep, surface, line, edge);
                ASSERT_EQ(edges.size(), expected) << "edge " << edge;
                for (const auto& found : edges)
                {
                    const auto ends = surface.mesh().polygon_edge_vertices(found.polygon_edge);
                    for (index_t k = 0; k < 2; k++)
                    {
                        EXPECT_EQ(unique(brep, surface.component_id(), found.vertices[k]),
                            unique(brep, line.component_id(), curve.edge_vertex({edge, k})));
                        // The found vertex must be one of the polygon edge's two ends, in either
                        // order.
                        EXPECT_TRUE(found.vertices[k] == ends[0] || found.vertices[k] == ends[1]);
                    }
                }
            }
        }
    } // namespace

    TEST(BlockVerticesFromSurfacePolygon, BoundaryInnerAndEmbeddedSurfaces)
    {
        const auto brep = fixtures::create_two_block_box({4, 1., {}});
        const auto& block0 = brep.blocks()[0];
        const auto& block1 = brep.blocks()[1];
        for (const auto& surface : brep.surfaces())
        {
            for (const auto& block : brep.incidences(surface))
            {
                // A Surface bounding a Block must match exactly one border facet for each polygon.
                check_polygons(brep, block, surface, 1);
            }
        }
        // The shared Surface x = 1 bounds both Blocks; the last Surface lies
        // inside the second Block only.
        const auto& shared = brep.surfaces()[1];
        EXPECT_EQ(brep.incidences(shared).size(), 2u);
        const auto& embedded = brep.surfaces()[brep.nb_surfaces() - 1];
        check_polygons(brep, block1, embedded, 2);
        // The embedded Surface lies only inside the second Block, so the first Block gives no
        // facet.
        check_polygons(brep, block0, embedded, 0);
        // A Surface away from the Block gives nothing.
        check_polygons(brep, block1, brep.surfaces()[0], 0);
    }

    TEST(SurfaceVerticesFromLineEdge, BoundaryAndEmbeddedLines)
    {
        const auto brep = fixtures::create_two_block_box({4, 1., {}});
        for (const auto& line : brep.lines())
        {
            for (const auto& surface : brep.incidences(line))
            {
                check_line_edges(brep, surface, line, 1);
            }
            for (const auto& surface : brep.embedding_surfaces(line))
            {
                // An embedded Line lies inside a Surface, so each of its edges matches two polygon
                // edges.
                check_line_edges(brep, surface, line, 2);
            }
        }
        // A Line of the box's x = 0 face is not on the x = 2 face.
        const auto& far_face = brep.surfaces()[2];
        for (const auto& line : brep.lines())
        {
            // Keeps Lines whose two endpoints both lie at x = 0.
            if (line.mesh().point(0).value(0) == 0. && line.mesh().point(1).value(0) == 0.)
            {
                check_line_edges(brep, far_face, line, 0);
            }
        }
    }
} // namespace orvel
