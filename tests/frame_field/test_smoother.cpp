#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/frame_matching.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep_builder.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_frame_field_models.h"

namespace orvel
{
    namespace
    {
        constexpr double pi = 3.14159265358979323846;

        class FrameFieldSmootherTest : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite()
            {
                VessariFrameField::initialize();
            }
        };

        std::vector<Frame<3>> frames_of(const FrameField& field)
        {
            std::vector<Frame<3>> frames;
            for (index_t v = 0; v < field.solid().nb_vertices(); v++)
            {
                frames.push_back(field.frame(v));
            }
            return frames;
        }

        void expect_same_frames(const std::vector<Frame<3>>& expected,
            const std::vector<Frame<3>>& actual, double tolerance)
        {
            ASSERT_EQ(expected.size(), actual.size());
            for (index_t v = 0; v < expected.size(); v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    const Vector3D difference{Point3D{expected[v].direction(axis).values()},
                        Point3D{actual[v].direction(axis).values()}};
                    ASSERT_LE(difference.length(), tolerance) << "vertex " << v;
                }
            }
        }

        TEST_F(FrameFieldSmootherTest, box_frames_end_as_the_identity)
        {
            for (const index_t cells : {2u, 3u})
            {
                SCOPED_TRACE(cells);
                auto brep = fixtures::create_box({cells});
                FrameField field{brep};
                FrameFieldSmoother smoother{field};
                smoother.initialize_frame_field();
                for (index_t v = 0; v < field.solid().nb_vertices(); v++)
                {
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        const auto& d = field.frame(v).direction(axis);
                        // Unit length, and within 1e-3 of one coordinate axis.
                        double largest{0};
                        for (local_index_t c = 0; c < 3; c++)
                        {
                            largest = std::max(largest, std::fabs(d.value(c)));
                        }
                        EXPECT_NEAR(d.length(), 1., 1e-9) << "vertex " << v;
                        EXPECT_LT(std::sqrt(d.length2() - largest * largest), 1e-3)
                            << "vertex " << v;
                        EXPECT_NEAR(largest, 1., 1e-3) << "vertex " << v;
                    }
                }
            }
        }

        TEST_F(FrameFieldSmootherTest, second_call_starts_from_an_empty_system)
        {
            auto brep = fixtures::create_cylinder({3});
            FrameField field{brep};
            FrameFieldSmoother smoother{field};
            smoother.initialize_frame_field();
            const auto first = frames_of(field);
            // Duplicated boundary rows with a rebuilt right-hand side would
            // halve the boundary targets and move every frame.
            smoother.initialize_frame_field();
            expect_same_frames(first, frames_of(field), 1e-12);
        }

        TEST_F(FrameFieldSmootherTest, frames_do_not_depend_on_the_thread_count)
        {
            auto brep = fixtures::create_cylinder({4});
            FrameField field{brep};
            std::vector<Frame<3>> one_thread;
            {
                tbb::global_control limit{tbb::global_control::max_allowed_parallelism, 1};
                FrameFieldSmoother smoother{field};
                smoother.initialize_frame_field();
                one_thread = frames_of(field);
            }
            FrameFieldSmoother smoother{field};
            smoother.initialize_frame_field();
            expect_same_frames(one_thread, frames_of(field), 0.);
        }

        // Cylinder: constrained vertices (Surface vertices on no Line) should
        // have one frame axis close to their normal. The boundary rows are
        // soft but weigh 100 against 1, so the angle stays near the solver's
        // tolerance (thousandths of a degree) at every refinement.
        TEST_F(FrameFieldSmootherTest, cylinder_frames_follow_the_normals)
        {
            for (const index_t cells : {4u, 6u, 8u})
            {
                SCOPED_TRACE(cells);
                auto brep = fixtures::create_cylinder({cells});
                FrameField field{brep};
                FrameFieldSmoother smoother{field};
                smoother.initialize_frame_field();

                double sum{0};
                double worst{0};
                index_t count{0};
                for (const auto& surface : brep.surfaces())
                {
                    const auto& mesh = surface.mesh();
                    for (index_t v = 0; v < mesh.nb_vertices(); v++)
                    {
                        const auto unique_vertex =
                            brep.unique_vertex({surface.component_id(), v});
                        const auto normal = mesh.polygon_vertex_normal(v);
                        if (brep.has_component_mesh_vertices(unique_vertex, "Line")
                            || !normal)
                        {
                            continue;
                        }
                        const auto angle =
                            test::angle_to_nearest_axis(field.frame(unique_vertex), normal.value());
                        sum += angle;
                        worst = std::max(worst, angle);
                        count++;
                    }
                }
                const auto mean = sum / count;
                std::cout << "[ cylinder ] cells " << cells << ": " << count
                          << " constrained vertices, normal to nearest axis: mean " << mean
                          << " deg, worst " << worst << " deg" << std::endl;
                EXPECT_LT(worst, 1.);

                // Along the axis the field changes slowly: away from the caps
                // the frames at both ends of a vertical edge are nearly the
                // same up to the cube symmetry. (Near the caps the field turns
                // to meet their normals, fastest at the side Lines.)
                const auto& solid = field.solid();
                double worst_vertical{0};
                for (index_t e = 0; e < solid.edges().nb_edges(); e++)
                {
                    const auto& vertices = solid.edges().edge_vertices(e);
                    const auto& p0 = solid.point(vertices[0]);
                    const auto& p1 = solid.point(vertices[1]);
                    const Vector3D edge{p0, p1};
                    const auto in_middle = [](const Point3D& p) {
                        return p.value(2) >= 0.25 && p.value(2) <= 0.75;
                    };
                    if (std::fabs(edge.value(2)) < 0.999 * edge.length() || !in_middle(p0)
                        || !in_middle(p1))
                    {
                        continue;
                    }
                    const auto& a = field.frame(vertices[0]);
                    const auto& b = field.frame(vertices[1]);
                    const auto matching = match_frames(a, b);
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        const auto cosine =
                            a.direction(axis).dot(b.direction(matching.axis(axis)))
                            * matching.sign(axis);
                        worst_vertical = std::max(
                            worst_vertical, std::acos(std::min(1., cosine)) * 180. / pi);
                    }
                }
                std::cout << "[ cylinder ] cells " << cells
                          << ": worst frame change along a vertical edge of the middle half "
                          << worst_vertical << " deg" << std::endl;
                if (cells >= 6)
                {
                    EXPECT_LT(worst_vertical, 10.);
                }
            }
        }

        // No Surface: K = 0, a zero right-hand side and a zero solution, so
        // every vertex gets the identity without any projection step.
        TEST_F(FrameFieldSmootherTest, no_constraint_gives_identity_frames)
        {
            auto brep = test::create_tetrahedron_model();
            FrameField field{brep};
            field.set_frame(3, Frame<3>{} * -1.);
            FrameFieldSmoother smoother{field};
            smoother.initialize_frame_field();
            for (index_t v = 0; v < 4; v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    EXPECT_EQ(field.frame(v).direction(axis), Frame<3>{}.direction(axis));
                }
            }
        }

        /// The smoother fails with the message, or with the message followed
        /// by ": " and a reason when `reason` is set.
        void expect_smoother_failure(FrameField& field, const std::string& message,
                                     bool reason = false)
        {
            FrameFieldSmoother smoother{field};
            try
            {
                smoother.initialize_frame_field();
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                const std::string what = error.what();
                if (reason)
                {
                    EXPECT_EQ(what.rfind(message + ": ", 0), 0u) << what;
                    EXPECT_GT(what.size(), message.size() + 2) << what;
                }
                else
                {
                    EXPECT_EQ(what, message);
                }
            }
        }

        // A Surface far out overflows its normal to (0, 0, NaN): the
        // constrained vertices keep the temporary frame (n, n, n), the others
        // their previous frames.
        TEST_F(FrameFieldSmootherTest, nan_normal_ends_with_the_division_message)
        {
            auto brep = test::create_tetrahedron_model({test::facet_triangle(3, 1e200)});
            FrameField field{brep};
            expect_smoother_failure(
                field, "[Point::operator/] Cannot divide Point by something close to zero");
            EXPECT_EQ(field.frame(3).direction(2), (Vector3D{{0., 0., 1.}}));
            for (index_t v = 0; v < 3; v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    const auto& d = field.frame(v).direction(axis);
                    EXPECT_EQ(d.value(0), 0.);
                    EXPECT_EQ(d.value(1), 0.);
                    EXPECT_TRUE(std::isnan(d.value(2)));
                }
            }
        }

        // A model without Block whose twelve Surface triangles, scattered at
        // random, all lie on its one unique vertex: the vertex carries twelve
        // conflicting normals, and 10 N = 10 iterations cannot reach the
        // tolerance. (How many iterations a set of normals needs is a matter
        // of chance: more of them cluster the spectrum and converge faster.)
        TEST_F(FrameFieldSmootherTest, solver_failure_keeps_the_temporary_frames)
        {
            BRep brep;
            {
                BRepBuilder builder{brep};
                builder.create_unique_vertex();
                std::mt19937 random{7};
                const auto coordinate = [&random] { return random() / 4294967296.; };
                for (index_t k = 0; k < 12; k++)
                {
                    const auto& surface = builder.add_surface();
                    auto mesh_builder =
                        SurfaceMeshBuilder<3>::create(builder.surface_mesh(surface));
                    for (index_t v = 0; v < 3; v++)
                    {
                        mesh_builder->create_point(
                            Point3D{{coordinate(), coordinate(), coordinate()}});
                        builder.set_unique_vertex({{"Surface", surface}, v}, 0);
                    }
                    mesh_builder->create_triangle({0, 1, 2});
                }
            }
            FrameField field{brep};
            expect_smoother_failure(field, "[FrameFieldSmoother::solve] Solving failed", true);
            // The vertex keeps the normal of the last Surface vertex on it.
            const auto& last = brep.surfaces()[11].mesh();
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                EXPECT_EQ(field.frame(0).direction(axis), last.polygon_vertex_normal(2).value());
            }
        }
    } // namespace
} // namespace orvel
