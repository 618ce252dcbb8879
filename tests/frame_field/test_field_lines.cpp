#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "frame_field/field_lines.h"
#include "frame_field/frame_field.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep_builder.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_frame_field_models.h"

namespace orvel
{
    namespace
    {
        constexpr index_t nb_line_points = 11;

        class FieldLinesTest : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite()
            {
                VessariFrameField::initialize();
            }
        };

        // Mean over every tetrahedron of its six edge lengths.
        double mean_edge_length(const TetrahedralSolid<3>& solid)
        {
            double sum{0};
            for (index_t t = 0; t < solid.nb_polyhedra(); t++)
            {
                for (index_t a = 0; a < 4; a++)
                {
                    for (index_t b = a + 1; b < 4; b++)
                    {
                        sum += Vector3D{solid.point(solid.polyhedron_vertex({t, a})),
                            solid.point(solid.polyhedron_vertex({t, b}))}
                                   .length();
                    }
                }
            }
            return sum / (6. * solid.nb_polyhedra());
        }

        // With identity frames every step moves by exactly half the mean edge
        // length along one signed coordinate axis, the same for the whole
        // line, so lines are straight runs of 11 evenly spaced points.
        TEST_F(FieldLinesTest, identity_frames_give_straight_lines)
        {
            // Cells of side 1; 10 steps span 6.3 cells, so only a box of 10
            // cells leaves room for lines between its border vertices.
            auto brep = fixtures::create_box({10, 10.});
            FrameField field{brep};
            const auto step = 0.5 * mean_edge_length(field.solid());
            FieldLines lines{field};
            const auto curve = lines.compute_lines();
            const auto nb_lines = curve->nb_vertices() / nb_line_points;
            ASSERT_GT(nb_lines, 0u);
            EXPECT_EQ(curve->nb_vertices(), nb_lines * nb_line_points);
            ASSERT_EQ(curve->nb_edges(), nb_lines * (nb_line_points - 1));

            for (index_t line = 0; line < nb_lines; line++)
            {
                SCOPED_TRACE(line);
                const auto first = line * nb_line_points;
                const auto& seed = curve->point(first);
                const Vector3D direction{seed, curve->point(first + 1)};
                EXPECT_NEAR(direction.length(), step, 1e-12);
                index_t nb_moving_axes{0};
                for (local_index_t c = 0; c < 3; c++)
                {
                    nb_moving_axes += direction.value(c) != 0.;
                    // Seeds are interior grid vertices.
                    EXPECT_EQ(seed.value(c), std::round(seed.value(c)));
                    EXPECT_GT(seed.value(c), 0.);
                    EXPECT_LT(seed.value(c), 10.);
                }
                EXPECT_EQ(nb_moving_axes, 1u);
                for (index_t k = 0; k < nb_line_points; k++)
                {
                    const auto expected = seed + direction * static_cast<double>(k);
                    EXPECT_LT(Vector3D(expected, curve->point(first + k)).length(), 1e-9);
                }
                for (index_t k = 0; k + 1 < nb_line_points; k++)
                {
                    const auto& edge = curve->edge_vertices(line * (nb_line_points - 1) + k);
                    EXPECT_EQ(edge[0], first + k);
                    EXPECT_EQ(edge[1], first + k + 1);
                }
            }
            // Seeds go by axis, then vertex, then sign -1 before +1: from the
            // first interior vertex (1, 1, 1) the -x line meets the border at
            // once, the +x line fits.
            EXPECT_EQ(curve->point(0), (Point3D{{1., 1., 1.}}));
            EXPECT_GT(curve->point(1).value(0), 1.);

            // Every accepted seed is now marked and every failed line fails
            // again.
            const auto second = lines.compute_lines();
            EXPECT_EQ(second->nb_vertices(), 0u);
            EXPECT_EQ(second->nb_edges(), 0u);
            // A fresh object traces the same lines again.
            EXPECT_EQ(FieldLines{field}.compute_lines()->nb_vertices(), curve->nb_vertices());
        }

        TEST_F(FieldLinesTest, solid_without_interior_vertex_gives_an_empty_curve)
        {
            auto brep = test::create_tetrahedron_model();
            FrameField field{brep};
            FieldLines lines{field};
            const auto curve = lines.compute_lines();
            EXPECT_EQ(curve->nb_vertices(), 0u);
            EXPECT_EQ(curve->nb_edges(), 0u);
        }

        // Without tetrahedra the mean edge length is 0 / 0: step and radius are
        // not numbers and every (axis, vertex) seeds. Steps land on NaN
        // positions whose nearest vertex is 0: the first line of each axis
        // passes, and its seed point marks vertex 0 with distance 0, which
        // fails every later line of that axis.
        TEST_F(FieldLinesTest, solid_without_tetrahedra_keeps_one_line_per_axis)
        {
            BRep brep;
            BRepBuilder{brep}.create_unique_vertices(2);
            FrameField field{brep};
            FieldLines lines{field};
            const auto curve = lines.compute_lines();
            EXPECT_EQ(curve->nb_vertices(), 3 * nb_line_points);
            EXPECT_EQ(curve->nb_edges(), 3 * (nb_line_points - 1));
            EXPECT_EQ(curve->point(0), field.solid().point(0));
            EXPECT_TRUE(std::isnan(curve->point(1).value(0)));
        }

        TEST_F(FieldLinesTest, zero_direction_ends_with_the_division_message)
        {
            auto brep = fixtures::create_box({10, 10.});
            FrameField field{brep};
            for (index_t v = 0; v < field.solid().nb_vertices(); v++)
            {
                field.set_frame(v, Frame<3>{} * 0.);
            }
            FieldLines lines{field};
            try
            {
                lines.compute_lines();
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                EXPECT_STREQ(error.what(),
                    "[Point::operator/] Cannot divide Point by something close to zero");
            }
        }
    } // namespace
} // namespace orvel
