#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame_field/detail/extraction_cells.h"
#include "frame_field/detail/extraction_memory.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/available_memory.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep_builder.h"
#include "tests/basic/failure_message.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_parameterization_checks.h"

// Malformed models and sizes are refused with a message before anything
// changes: a component mesh vertex without a unique vertex, a cell size too
// small for the parameters to stay exact, an extraction that would try too
// many candidates.
namespace orvel
{
    namespace
    {
        class InputRefusalTest : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite() { VessariFrameField::initialize(); }
        };

        bool all_frames_are_identity(const FrameField& field)
        {
            const Frame<3> identity;
            for (index_t v = 0; v < field.solid().nb_vertices(); v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    if (!(field.frame(v).direction(axis) == identity.direction(axis)))
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        /// The kind of component added to the box with a mesh vertex that
        /// was never given a unique vertex.
        enum class Unmapped
        {
            corner,
            line,
            surface,
            block
        };

        /// The box plus that component; returns the uuid of the component
        /// holding the unmapped vertex. The new Line and Surface have their
        /// first vertices on unique vertices 0, 1 of the box and their last
        /// one unmapped; the Block case adds an isolated vertex to the box's
        /// Block mesh.
        uuid add_unmapped_vertex(BRep& brep, Unmapped kind)
        {
            BRepBuilder builder{brep};
            const Point3D points[3]{Point3D{{0.5, 0.5, 0.}}, Point3D{{0.6, 0.5, 0.}},
                                    Point3D{{0.5, 0.6, 0.}}};
            switch (kind)
            {
                case Unmapped::corner:
                {
                    const auto id = builder.add_corner();
                    PointSetBuilder<3>::create(builder.corner_mesh(id))->create_point(points[0]);
                    return id;
                }
                case Unmapped::line:
                {
                    const auto id = builder.add_line();
                    auto mesh = EdgedCurveBuilder<3>::create(builder.line_mesh(id));
                    mesh->create_point(points[0]);
                    mesh->create_point(points[1]);
                    mesh->create_edge(0, 1);
                    builder.set_unique_vertex({{"Line", id}, 0}, 0);
                    return id;
                }
                case Unmapped::surface:
                {
                    const auto id = builder.add_surface();
                    auto mesh = SurfaceMeshBuilder<3>::create(builder.surface_mesh(id));
                    for (const auto& point : points)
                    {
                        mesh->create_point(point);
                    }
                    mesh->create_triangle({0, 1, 2});
                    builder.set_unique_vertex({{"Surface", id}, 0}, 0);
                    builder.set_unique_vertex({{"Surface", id}, 1}, 1);
                    return id;
                }
                case Unmapped::block:
                {
                    const auto id = brep.blocks().begin()->id();
                    SolidMeshBuilder<3>::create(builder.block_mesh(id))->create_point(points[0]);
                    return id;
                }
            }
            return {};
        }

        // The box fixture plus a component with a mesh vertex that has no
        // unique vertex: the operations that would index frames or their
        // tables with it refuse the model with a message naming the
        // component and the vertex, and change nothing. A Line or Corner is
        // no concern of the smoother, so the road fails only at
        // compute_parameterization.
        TEST_F(InputRefusalTest, vertex_without_unique_vertex_is_refused_before_any_change)
        {
            struct Case
            {
                const char* name;
                Unmapped kind;
                const char* type;
                index_t vertex;
                bool smoother_refuses;
            };
            const std::vector<Case> cases{{"Corner", Unmapped::corner, "Corner", 0, false},
                                          {"Line", Unmapped::line, "Line", 1, false},
                                          {"Surface", Unmapped::surface, "Surface", 2, true}};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.name);
                auto brep = fixtures::create_box({2});
                const auto id = add_unmapped_vertex(brep, test_case.kind);
                const auto named =
                    absl::StrCat(" ", test_case.type, " ", id.string(),
                                 " has no unique vertex for its mesh vertex ", test_case.vertex);
                FrameField field{brep};
                FrameFieldSmoother smoother{field};
                if (test_case.smoother_refuses)
                {
                    EXPECT_EQ(test::failure_message([&] { smoother.initialize_frame_field(); }),
                              "[FrameFieldSmoother::initialize_frame_field]" + named);
                    EXPECT_TRUE(all_frames_are_identity(field));
                }
                else
                {
                    smoother.initialize_frame_field();
                }
                FrameFieldParameterization parameterization{field};
                EXPECT_EQ(
                    test::failure_message([&] { parameterization.compute_parameterization(0.5); }),
                    "[FrameFieldParameterization::compute_parameterization]" + named);
                EXPECT_FALSE(test::has_any_parameterization_attribute(brep));
                EXPECT_THROW(parameterization.extract_hexahedra(), std::out_of_range);
            }
        }

        // A Block vertex without a unique vertex is refused before the corner
        // edges are split: the one-cell box, whose every tetrahedron joins
        // Corners, keeps its tetrahedra and unique vertices.
        TEST_F(InputRefusalTest, block_vertex_without_unique_vertex_leaves_the_model_unsplit)
        {
            auto brep = fixtures::create_box({1});
            const auto id = add_unmapped_vertex(brep, Unmapped::block);
            const auto& mesh = brep.blocks().begin()->get_mesh();
            const auto nb_tetrahedra = mesh.nb_polyhedra();
            const auto nb_unique_vertices = brep.nb_unique_vertices();
            EXPECT_EQ(test::failure_message([&] { FrameField{brep}; }),
                      absl::StrCat("[FrameField] Block ", id.string(),
                                   " has no unique vertex for its mesh vertex 8"));
            EXPECT_EQ(mesh.nb_polyhedra(), nb_tetrahedra);
            EXPECT_EQ(brep.nb_unique_vertices(), nb_unique_vertices);
        }

        /// Corner parameters of every tetrahedron of the box's Block.
        std::vector<detail::CornerParameters<3>> block_corner_parameters(const BRep& brep)
        {
            const auto& mesh = brep.blocks().begin()->get_mesh();
            const auto attributes = test::block_attributes(mesh);
            std::vector<detail::CornerParameters<3>> values;
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                values.push_back(attributes.corner_parameters->value(t));
            }
            return values;
        }

        // A size for which the model spans more than 2^50 cells is refused
        // before any work: the attributes of an earlier computation keep
        // their values and extraction still reads them.
        TEST_F(InputRefusalTest, size_too_small_for_exact_parameters_is_refused)
        {
            auto brep = fixtures::create_box({2});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(0.5);
            const auto before = block_corner_parameters(brep);
            // The unit box's diagonal is sqrt(3): 2^50 cells of 1.54e-15.
            for (const double size :
                 {1e-20, 1e-300, std::numeric_limits<double>::denorm_min(), 1.5e-15})
            {
                SCOPED_TRACE(size);
                const auto message =
                    test::failure_message([&] { parameterization.compute_parameterization(size); });
                EXPECT_EQ(message.rfind(absl::StrCat("[FrameFieldParameterization::"
                                                     "compute_parameterization] Cell size ",
                                                     size, " is too small for the model"),
                                        0),
                          0u)
                    << message;
                EXPECT_TRUE(block_corner_parameters(brep) == before);
            }
            const auto points = parameterization.extract_points();
            EXPECT_EQ(test::distinct_points(*points.begin()->second, 1e-6).size(), 27u);
        }

        // Each extractor refuses, before creating anything, a parameterization
        // that would have it try more than 1e9 candidates, or candidates
        // beyond 2^52 where stepping through them is no longer exact.
        TEST_F(InputRefusalTest, extractors_refuse_too_many_candidates)
        {
            struct Extractor
            {
                const char* name;
                std::function<void(const FrameFieldParameterization&)> call;
            };
            const std::vector<Extractor> extractors{
                {"extract_points", [](const auto& p) { p.extract_points(); }},
                {"extract_edges", [](const auto& p) { p.extract_edges(); }},
                {"extract_quadrangles", [](const auto& p) { p.extract_quadrangles(); }},
                {"extract_hexahedra", [](const auto& p) { p.extract_hexahedra(); }}};
            struct Case
            {
                const char* name;
                double size;
                // Multiplies every frame (the parameters grow with it).
                double frame_length;
                const char* message;
            };
            const std::vector<Case> cases{
                {"too many", 1e-12, 1., "to try, more than the limit of 1e+09"},
                {"beyond 2^52", 1e-9, 1e8, "reaches 2^52 in parameter space"}};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.name);
                auto brep = fixtures::create_box({2});
                FrameField field{brep};
                for (index_t v = 0; v < field.solid().nb_vertices(); v++)
                {
                    field.set_frame(v, Frame<3>{} * test_case.frame_length);
                }
                FrameFieldParameterization parameterization{field};
                parameterization.compute_parameterization(test_case.size);
                const auto before = block_corner_parameters(brep);
                for (const auto& extractor : extractors)
                {
                    SCOPED_TRACE(extractor.name);
                    const auto message =
                        test::failure_message([&] { extractor.call(parameterization); });
                    EXPECT_EQ(
                        message.rfind(
                            absl::StrCat("[FrameFieldParameterization::", extractor.name, "] "), 0),
                        0u)
                        << message;
                    EXPECT_NE(message.find(test_case.message), std::string::npos) << message;
                    EXPECT_TRUE(block_corner_parameters(brep) == before);
                }
            }
        }

        // Hexahedra whose estimated memory exceeds what the process can take
        // are refused before anything is created: one tetrahedron's chart is
        // made a third of a cube of 999 cells (3.3e8 cells, just under 1e9
        // candidates), which needs about 1.9e11 bytes.
        TEST_F(InputRefusalTest, hexahedra_that_cannot_fit_are_refused)
        {
            auto brep = fixtures::create_box({1});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(1.);
            const auto& mesh = brep.blocks().begin()->get_mesh();
            constexpr double n = 999.;
            test::block_attributes(mesh).corner_parameters->set_value(
                0, {{Point3D{{0., 0., 0.}}, Point3D{{n, n, 0.}}, Point3D{{n, 0., n}},
                     Point3D{{0., n, n}}}});
            const double needed = n * n * n / 3. * 500.;
            if (available_memory_bytes() > needed)
            {
                GTEST_SKIP() << "this machine has room for them";
            }
            const auto before = block_corner_parameters(brep);
            const auto message =
                test::failure_message([&] { parameterization.extract_hexahedra(); });
            EXPECT_EQ(message.rfind("[FrameFieldParameterization::extract_hexahedra] The "
                                    "parameterization gives about 3.32",
                                    0),
                      0u)
                << message;
            EXPECT_NE(message.find(" hexahedra, which need an estimated "), std::string::npos)
                << message;
            EXPECT_NE(message.find(" bytes of memory available; compute it with a larger cell "
                                   "size"),
                      std::string::npos)
                << message;
            EXPECT_TRUE(block_corner_parameters(brep) == before);
        }

        TEST(ExtractionMemory, refuses_an_estimate_above_what_is_available)
        {
            struct Case
            {
                double nb_found;
                double available;
                const char* message;  // empty: accepted
            };
            const std::vector<Case> cases{
                {1e6, 1e9, ""},
                {1e6, 6e8, ""},  // exactly what is available
                {0., 0., ""},
                {1e7, std::numeric_limits<double>::infinity(), ""},
                {1e7, 1e9,
                 "[tag] The parameterization gives about 1e+07 cells, which need an "
                 "estimated 6e+09 bytes, more than the 1e+09 bytes of memory available; "
                 "compute it with a larger cell size"}};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.nb_found);
                SCOPED_TRACE(test_case.available);
                const auto check = [&]
                {
                    detail::check_extraction_memory(test_case.nb_found, 600., test_case.available,
                                                    "[tag]", "cells");
                };
                if (std::string{test_case.message}.empty())
                {
                    EXPECT_NO_THROW(check());
                }
                else
                {
                    EXPECT_EQ(test::failure_message(check), test_case.message);
                }
            }
            EXPECT_GT(available_memory_bytes(), 0.);
        }

        // The unit box at size 1e-3 asks about 6e9 integer points and unit
        // cubes: refused, while its edges stay within the limit.
        TEST_F(InputRefusalTest, thousandth_size_on_the_unit_box_refuses_points_and_cubes)
        {
            auto brep = fixtures::create_box({4});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(1e-3);
            EXPECT_NE(test::failure_message([&] { parameterization.extract_points(); })
                          .find("integer points to try, more than the limit"),
                      std::string::npos);
            EXPECT_NE(test::failure_message([&] { parameterization.extract_hexahedra(); })
                          .find("unit parameter cubes to try, more than the limit"),
                      std::string::npos);
            // 12 Lines of 1000 unit intervals each, every one found once per
            // Line edge that comes within 0.01 of it.
            std::size_t nb_edges{0};
            for (const auto& curve : parameterization.extract_edges())
            {
                nb_edges += curve.second->nb_edges();
            }
            EXPECT_GE(nb_edges, 12000u);
        }

        TEST(CandidateCount, points_and_cells_of_the_integer_box)
        {
            constexpr double nan = std::numeric_limits<double>::quiet_NaN();
            constexpr double infinity = std::numeric_limits<double>::infinity();
            struct Case
            {
                const char* name;
                detail::CornerParameters<3> corners;
                double points;
                double cells;
            };
            const std::vector<Case> cases{
                {"unit chart",
                 {{Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}}, Point3D{{0., 1., 0.}},
                   Point3D{{0., 0., 1.}}}},
                 8.,
                 1.},
                {"fractional chart",
                 {{Point3D{{-0.5, 0.2, 3.}}, Point3D{{1.5, 0.2, 3.}}, Point3D{{0., 1.7, 3.}},
                   Point3D{{0., 0.4, 3.}}}},
                 4. * 3. * 1.,
                 3. * 2. * 0.},
                {"not finite",
                 {{Point3D{{nan, 0., 0.}}, Point3D{{1., 0., 0.}}, Point3D{{0., 1., 0.}},
                   Point3D{{0., 0., 1.}}}},
                 0.,
                 0.},
                // Flat, but where x + 1 == x: stepping would never end.
                {"at 2^52",
                 {{Point3D{{0., 0., 4503599627370496.}}, Point3D{{1., 0., 4503599627370496.}},
                   Point3D{{0., 1., 4503599627370496.}}, Point3D{{1., 1., 4503599627370496.}}}},
                 infinity,
                 infinity}};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.name);
                EXPECT_EQ(detail::candidate_count(test_case.corners, false), test_case.points);
                EXPECT_EQ(detail::candidate_count(test_case.corners, true), test_case.cells);
            }
        }
    }  // namespace
}  // namespace orvel
