/*
 * Builds a fixture curve afresh for each test and exercises EdgedCurve3D and its builder on it.
 * The tests cover edge and vertex-around queries, refusal of out-of-range vertex and edge indices,
 * and deletion of vertices and edges. A per-edge "length" attribute is filled from segment
 * lengths. The deletion tests check that it still matches the surviving edges once the returned
 * old-to-new maps are applied.
 */
#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/edged_curve_builder.h"

namespace orvel
{
    namespace
    {
        // A path 0-1-2-3 and an extra edge 1-3, each vertex at (v, 0, 0).
        class EdgedCurveTest : public ::testing::Test
        {
        protected:
            // Vertex v is created with index v at x = v, so each edge's length is the difference
            // of its vertex indices; for example, edge 1-3 has length 2.
            void SetUp() override
            {
                curve_ = EdgedCurve3D::create();
                builder_ = EdgedCurveBuilder3D::create(*curve_);
                for (index_t v = 0; v < 4; v++)
                {
                    EXPECT_EQ(builder_->create_point(Point3D{{double(v), 0., 0.}}), v);
                }
                lengths_ = curve_->edge_attribute_manager()
                               .find_or_create_attribute<VariableAttribute, double>(
                                   "length", 0., {true, false});
                for (const auto& edge :
                     std::vector<std::array<index_t, 2>>{{0, 1}, {1, 2}, {2, 3}, {1, 3}})
                {
                    const auto e = builder_->create_edge(edge[0], edge[1]);
                    lengths_->set_value(e, curve_->segment(e).length());
                }
            }

            std::unique_ptr<EdgedCurve3D> curve_;
            std::unique_ptr<EdgedCurveBuilder3D> builder_;
            std::shared_ptr<VariableAttribute<double>> lengths_;
        };

        TEST_F(EdgedCurveTest, AnswersGraphQueries)
        {
            EXPECT_EQ(curve_->type_name(), "EdgedCurve3D");
            EXPECT_EQ(curve_->nb_edges(), 4u);
            // Edge 3 joins 1 to 3: its local vertex 0 is 1 and its local vertex 1 is 3.
            EXPECT_EQ(curve_->edge_vertex({3, 0}), 1u);
            EXPECT_EQ(curve_->edge_vertex({3, 1}), 3u);
            EXPECT_EQ(curve_->edge_vertices(1), (std::array<index_t, 2>{1, 2}));
            // Entries are {edge, local vertex}: vertex 1 is end 1 of edge 0, end 0 of edge 1 and
            // end 0 of edge 3.
            EXPECT_EQ(curve_->edges_around_vertex(1),
                      (EdgesAroundVertex{{0, 1}, {1, 0}, {3, 0}}));
            EXPECT_EQ(curve_->edges_around_vertex(3),
                      (EdgesAroundVertex{{2, 1}, {3, 1}}));
            EXPECT_DOUBLE_EQ(curve_->segment(3).length(), 2.);
            EXPECT_EQ(curve_->segment(3).vertices()[0], curve_->point(1));
            // The vertex index follows edits.
            builder_->set_edge_vertex({3, 1}, 0);
            // Moving edge 3's second end from 3 to 0 adds {3, 1} around vertex 0 and leaves vertex
            // 3 with edge 2 only.
            EXPECT_EQ(curve_->edges_around_vertex(0),
                      (EdgesAroundVertex{{0, 0}, {3, 1}}));
            EXPECT_TRUE(curve_->edges_around_vertex(3).size() == 1);
        }

        TEST_F(EdgedCurveTest, RefusesBadVerticesAndChangesNothing)
        {
            // Vertex 4, edge 4 and vertex 9 are past the ends (four vertices, four edges). After
            // each refusal the edge count and attribute size must still be 4.
            EXPECT_THROW(builder_->create_edge(0, 4), QuenmarException);
            EXPECT_THROW(builder_->set_edge_vertex({4, 0}, 1), QuenmarException);
            EXPECT_THROW(builder_->set_edge_vertex({0, 0}, 9), QuenmarException);
            EXPECT_EQ(curve_->nb_edges(), 4u);
            EXPECT_EQ(curve_->edge_attribute_manager().nb_elements(), 4u);
        }

        TEST_F(EdgedCurveTest, DeletingVerticesDropsTheirEdgesAndKeepsAttributesInStep)
        {
            builder_->create_point(Point3D{{9., 9., 9.}});
            // Five vertices exist after the extra point. Deleting index 2 maps it to NO_ID and
            // shifts 3 and 4 down to 2 and 3.
            const auto old2new =
                builder_->delete_vertices({false, false, true, false, false});
            EXPECT_EQ(old2new, (std::vector<index_t>{0, 1, NO_ID, 2, 3}));
            // Edges 1-2 and 2-3 went with vertex 2.
            ASSERT_EQ(curve_->nb_edges(), 2u);
            // The surviving edges 0-1 and 1-3 are renumbered to 0-1 and 1-2.
            EXPECT_EQ(curve_->edge_vertices(0), (std::array<index_t, 2>{0, 1}));
            EXPECT_EQ(curve_->edge_vertices(1), (std::array<index_t, 2>{1, 2}));
            ASSERT_EQ(lengths_->nb_values(), 2u);
            for (index_t e = 0; e < curve_->nb_edges(); e++)
            {
                EXPECT_DOUBLE_EQ(lengths_->value(e), curve_->segment(e).length());
            }
            EXPECT_EQ(curve_->point(2), (Point3D{{3., 0., 0.}}));
            // The last vertex is isolated.
            EXPECT_TRUE(curve_->is_vertex_isolated(3));
            // The extra point, old index 4 and now 3, has no edge, so it alone is removed.
            EXPECT_EQ(builder_->delete_isolated_vertices(),
                      (std::vector<index_t>{0, 1, 2, NO_ID}));
            EXPECT_EQ(curve_->nb_vertices(), 3u);
        }

        TEST_F(EdgedCurveTest, DeletingEdgesKeepsAttributesInStep)
        {
            // Deleting edge 0 shifts edges 1 to 3 down by one, so old edge 3 (1-3, length 2)
            // becomes edge 2. Vertex 0 loses its only edge but is kept.
            EXPECT_EQ(builder_->delete_edges({true, false, false, false}),
                      (std::vector<index_t>{NO_ID, 0, 1, 2}));
            ASSERT_EQ(curve_->nb_edges(), 3u);
            EXPECT_DOUBLE_EQ(lengths_->value(2), 2.);
            EXPECT_TRUE(curve_->is_vertex_isolated(0));
            EXPECT_EQ(curve_->nb_vertices(), 4u);
        }
    }  // namespace
}  // namespace orvel
