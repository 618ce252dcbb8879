/*
 * Checks, for 2D and 3D point sets, how a builder numbers and edits vertices. Each call that adds
 * vertices returns the vertex count before the call. Out-of-range edits throw and leave the set as
 * it was. Deleting vertices returns an old-to-new id map that both the positions and the vertex
 * attributes follow.
 */
#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/point_set_builder.h"

namespace orvel
{
    namespace
    {
        template <typename Dimension>
        class PointSetTest : public ::testing::Test
        {
        public:
            // Taken from the type parameter, so every test in the suite runs once with 2 and once
            // with 3.
            static constexpr index_t dimension = Dimension::value;

            // Sets each coordinate to value plus the axis number, so point_at(1.) is (1, 2) in 2D
            // and (1, 2, 3) in 3D. Different inputs give different points, which lets a test tell
            // vertices apart.
            static Point<dimension> point_at(double value)
            {
                Point<dimension> point;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    point.set_value(axis, value + axis);
                }
                return point;
            }
        };
        using Dimensions = ::testing::Types<std::integral_constant<index_t, 2>,
                                            std::integral_constant<index_t, 3>>;
        TYPED_TEST_SUITE(PointSetTest, Dimensions);

        TYPED_TEST(PointSetTest, NumbersVerticesFromTheCountBeforeEachCall)
        {
            constexpr auto d = TestFixture::dimension;
            auto points = PointSet<d>::create();
            auto builder = PointSetBuilder<d>::create(*points);
            EXPECT_EQ(points->type_name(), d == 2 ? "PointSet2D" : "PointSet3D");
            // The returned id is that of the first vertex added: 0 here, then 1 for the block of
            // three, then 4, for five vertices in all.
            EXPECT_EQ(builder->create_point(this->point_at(1.)), 0u);
            EXPECT_EQ(builder->create_vertices(3), 1u);
            EXPECT_EQ(builder->create_point(this->point_at(5.)), 4u);
            ASSERT_EQ(points->nb_vertices(), 5u);
            EXPECT_EQ(points->point(0), this->point_at(1.));
            // A vertex from create_vertices gets no given position and compares equal to a
            // default-constructed point.
            EXPECT_EQ(points->point(2), Point<d>{});
            EXPECT_EQ(points->point(4), this->point_at(5.));
            builder->set_point(2, this->point_at(3.));
            EXPECT_EQ(points->point(2), this->point_at(3.));
        }

        TYPED_TEST(PointSetTest, RefusesOutOfRangeEditsAndChangesNothing)
        {
            constexpr auto d = TestFixture::dimension;
            auto points = PointSet<d>::create();
            auto builder = PointSetBuilder<d>::create(*points);
            builder->create_point(this->point_at(1.));
            // With one vertex only id 0 is valid. The deletion mask has two flags for one vertex,
            // so its length must match the count. Neither refusal may change the single vertex or
            // its position.
            EXPECT_THROW(builder->set_point(1, this->point_at(2.)), QuenmarException);
            EXPECT_THROW(builder->delete_vertices({true, false}), QuenmarException);
            EXPECT_EQ(points->nb_vertices(), 1u);
            EXPECT_EQ(points->point(0), this->point_at(1.));
        }

        TYPED_TEST(PointSetTest, DeletionKeepsPositionsAndAttributesInStep)
        {
            constexpr auto d = TestFixture::dimension;
            auto points = PointSet<d>::create();
            auto builder = PointSetBuilder<d>::create(*points);
            // A double attribute on the vertices whose default of -1 fills every vertex that is
            // given no value of its own.
            auto values =
                points->vertex_attribute_manager()
                    .template find_or_create_attribute<VariableAttribute, double>(
                        "value", -1., {true, false});
            for (index_t v = 0; v < 6; v++)
            {
                builder->create_point(this->point_at(10. * v));
                values->set_value(v, 10. * v);
            }
            // A true flag deletes the vertex. Survivors keep their order and are renumbered from
            // 0, so old 1, 2 and 4 become 0, 1 and 2, and deleted ones map to NO_ID.
            const auto old2new =
                builder->delete_vertices({true, false, false, true, false, true});
            EXPECT_EQ(old2new, (std::vector<index_t>{NO_ID, 0, 1, NO_ID, 2, NO_ID}));
            ASSERT_EQ(points->nb_vertices(), 3u);
            ASSERT_EQ(values->nb_values(), 3u);
            // Each survivor must carry, at its new id, the position and the attribute value it had
            // at its old id: old 4 sits at new 2 with point_at(40.) and value 40.
            for (index_t old = 0; old < old2new.size(); old++)
            {
                if (old2new[old] == NO_ID)
                {
                    continue;
                }
                SCOPED_TRACE(old);
                EXPECT_EQ(points->point(old2new[old]), this->point_at(10. * old));
                EXPECT_EQ(values->value(old2new[old]), 10. * old);
            }
            // New vertices after a deletion get the default value.
            EXPECT_EQ(builder->create_vertices(1), 3u);
            EXPECT_EQ(values->value(3), -1.);
        }
    }  // namespace
}  // namespace orvel
