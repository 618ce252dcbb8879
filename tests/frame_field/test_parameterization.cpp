/*
 * Tests FrameFieldParameterization, which, for one cell size, writes corner parameters and
 * singularity flags onto the Block, Surface and Line meshes of a BRep through a FrameField built
 * on it. The order is always model, FrameField, parameterization, then compute_parameterization,
 * and only then the extractors, which throw std::out_of_range while nothing has been computed.
 * Identity frames on a box are checked against the affine map of the positions, up to whole
 * shifts. Other tests cover refused sizes and degenerate frames, deleting and recomputing
 * attributes, and the helpers constant_integer_axis, is_matching_singular and
 * edge_parameter_offset on small cases worked by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame_field/detail/parameterization_context.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/solid_facets.h"
#include "platform/mesh/surface_mesh.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_frame_field_models.h"
#include "tests/frame_field/test_parameterization_checks.h"

namespace orvel
{
    namespace
    {
        // Fixture for the tests that build a FrameField; the frame library is initialized once,
        // before the first test of the suite runs.
        class FrameFieldParameterizationTest : public ::testing::Test
        {
        protected:
            // Runs once for the whole suite, so every FrameField built in these tests finds the
            // library already initialized.
            static void SetUpTestSuite() { VessariFrameField::initialize(); }
        };

        /// Parameters of a model point under the identity frames: its
        /// coordinates from the box origin, counted in cells.
        std::array<double, 3> affine_parameters(const Point3D& point,
                                                const fixtures::BoxDescription& box,
                                                double size)
        {
            // Example: the point (0.5, 2, 2) in a box with origin (-1, 0.5, 2) and cells of size
            // 1.5 gives the parameters (1, 1, 0).
            std::array<double, 3> parameters;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                parameters[axis] = (point.value(axis) - box.origin.value(axis)) / size;
            }
            return parameters;
        }

        /// Checks that the corners of one element are the given affine
        /// parameters up to one whole shift, common to the element.
        template <index_t dimension>
        void expect_shifted_affine(
            const std::array<Point<dimension>, dimension + 1>& corners,
            const std::array<std::array<double, dimension>, dimension + 1>& expected)
        {
            // Each axis is checked on its own, because a parameterization may shift every axis by
            // a different whole number.
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                // The shift is taken from corner 0 and must lie within 1e-3 of an integer: a
                // corner at 3.25 that was expected at 1.25 gives a shift of 2.
                const double shift = corners[0].value(axis) - expected[0][axis];
                EXPECT_NEAR(shift, std::round(shift), 1e-3) << "axis " << int{axis};
                // Every other corner must carry that same shift, so a different integer on one
                // corner of an element fails even when each shift is whole.
                for (index_t k = 0; k < dimension + 1; k++)
                {
                    // The 1e-3 tolerance here matches the one used for the integer test above.
                    EXPECT_NEAR(corners[k].value(axis) - expected[k][axis], shift, 1e-3)
                        << "corner " << k << " axis " << int{axis};
                }
            }
        }

        // Identity frames on a box of side L with cells of size L / k: the
        // parameters are the affine map of the positions, up to whole shifts;
        // nothing is singular; Surfaces and Lines keep the axes along them.
        TEST_F(FrameFieldParameterizationTest, box_parameters_follow_the_positions)
        {
            // k is the number of cells per box side in parameter space, and cells is the mesh
            // resolution of the box; the two vary independently, so a coarse mesh can still carry
            // fine cells.
            for (const index_t k : {1u, 2u, 4u})
            {
                for (const index_t cells : {2u, 4u})
                {
                    SCOPED_TRACE("k " + std::to_string(k) + " cells " +
                                 std::to_string(cells));
                    // A box of side 3 with origin (-1, 0.5, 2), so that wrong offsets or scales do
                    // not cancel out the way they could at the origin with a unit side.
                    const fixtures::BoxDescription box{cells, 3.,
                                                       Point3D{{-1., 0.5, 2.}}};
                    auto brep = fixtures::create_box(box);
                    FrameField field{brep};
                    FrameFieldParameterization parameterization{field};
                    // For example, k = 4 gives cells of size 0.75, so the parameters run from 0 to
                    // 4 along each axis.
                    const double size = box.side / k;
                    parameterization.compute_parameterization(size);

                    for (const auto& block : brep.blocks())
                    {
                        const auto& mesh = block.get_mesh();
                        const auto attributes = test::block_attributes(mesh);
                        for (index_t facet = 0; facet < mesh.facets().nb_facets();
                             facet++)
                        {
                            // With identity frames no loop of matchings turns, so every facet of
                            // every Block must stay unflagged.
                            ASSERT_FALSE(attributes.singularities->value(facet));
                        }
                        for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                        {
                            std::array<std::array<double, 3>, 4> expected;
                            for (local_index_t v = 0; v < 4; v++)
                            {
                                expected[v] = affine_parameters(
                                    mesh.point(mesh.polyhedron_vertex({t, v})), box,
                                    size);
                            }
                            expect_shifted_affine<3>(
                                attributes.corner_parameters->value(t), expected);
                        }
                    }
                    for (const auto& surface : brep.surfaces())
                    {
                        const auto& mesh = surface.get_mesh();
                        const auto attributes = test::surface_attributes(mesh);
                        // The Surface's normal axis is the constant one.
                        const auto normal = *mesh.polygon_normal(0);
                        local_index_t axis{0};
                        while (std::fabs(normal.value(axis)) < 0.5)
                        {
                            axis++;
                        }
                        // The two remaining axes are taken in cyclic order after the normal axis;
                        // a normal along axis 1 gives u = 2 and w = 0, and the Surface's 2D
                        // parameters are expected in that order.
                        const local_index_t u = (axis + 1) % 3;
                        const local_index_t w = (axis + 2) % 3;
                        for (index_t p = 0; p < mesh.nb_polygons(); p++)
                        {
                            ASSERT_FALSE(attributes.singularities->value(p));
                            std::array<std::array<double, 2>, 3> expected;
                            for (local_index_t v = 0; v < 3; v++)
                            {
                                const auto full = affine_parameters(
                                    mesh.point(mesh.polygon_vertex({p, v})), box, size);
                                expected[v] = {{full[u], full[w]}};
                            }
                            expect_shifted_affine<2>(
                                attributes.corner_parameters->value(p), expected);
                        }
                    }
                    for (const auto& line : brep.lines())
                    {
                        const auto& mesh = line.get_mesh();
                        const auto attributes = test::line_attributes(mesh);
                        // The first edge gives the direction of the Line, and box Lines are
                        // axis-aligned, so the first axis with a nonzero component is the one the
                        // Line follows.
                        const Vector3D direction{mesh.point(mesh.edge_vertex({0, 0})),
                                                 mesh.point(mesh.edge_vertex({0, 1}))};
                        local_index_t axis{0};
                        while (std::fabs(direction.value(axis)) < 1e-9)
                        {
                            axis++;
                        }
                        for (index_t e = 0; e < mesh.nb_edges(); e++)
                        {
                            // Line edges are expected to be unflagged too, and the Line's single
                            // parameter is the affine one along its own axis.
                            ASSERT_FALSE(attributes.singularities->value(e));
                            std::array<std::array<double, 1>, 2> expected;
                            for (local_index_t v = 0; v < 2; v++)
                            {
                                expected[v] = {{affine_parameters(
                                    mesh.point(mesh.edge_vertex({e, v})), box,
                                    size)[axis]}};
                            }
                            expect_shifted_affine<1>(
                                attributes.corner_parameters->value(e), expected);
                        }
                    }
                }
            }
        }

        // Checks that each bad size throws a message beginning with the expected prefix and writes
        // no corner attribute; -0 is tested along with +0.
        TEST_F(FrameFieldParameterizationTest, bad_sizes_are_refused_before_any_work)
        {
            auto brep = fixtures::create_box({2});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            for (const double size :
                 {0., -0., -1., std::numeric_limits<double>::quiet_NaN(),
                  std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()})
            {
                SCOPED_TRACE(size);
                try
                {
                    parameterization.compute_parameterization(size);
                    FAIL() << "no exception";
                }
                catch (const QuenmarException& exception)
                {
                    EXPECT_EQ(
                        std::string{exception.what()}.rfind(
                            "[FrameFieldParameterization::compute_parameterization] "
                            "Cell size must be a positive finite number",
                            0),
                        0u)
                        << exception.what();
                }
                // The check runs after every size, so a stray attribute left behind by any one of
                // them is caught.
                for (const auto& block : brep.blocks())
                {
                    EXPECT_FALSE(
                        block.get_mesh().polyhedron_attribute_manager().attribute_exists(
                            "Frame Parameterization at corners"));
                }
            }
            // Because every call failed, there is nothing to extract, and the extractor throws
            // std::out_of_range.
            EXPECT_THROW(parameterization.extract_points(), std::out_of_range);
        }

        TEST_F(FrameFieldParameterizationTest,
               degenerate_frame_fails_before_any_attribute)
        {
            auto brep = fixtures::create_box({2});
            FrameField field{brep};
            // A zero frame at vertex 5 makes the computation divide by a near-zero length, and the
            // Point::operator/ message passes through unchanged.
            field.set_frame(5, Frame<3>{} * 0.);
            FrameFieldParameterization parameterization{field};
            try
            {
                parameterization.compute_parameterization(0.5);
                FAIL() << "no exception";
            }
            catch (const QuenmarException& exception)
            {
                EXPECT_STREQ(
                    exception.what(),
                    "[Point::operator/] Cannot divide Point by something close to zero");
            }
            // The failure comes before any attribute is written, so the meshes carry none and
            // extraction still has nothing to read.
            EXPECT_FALSE(test::has_any_parameterization_attribute(brep));
            EXPECT_THROW(parameterization.extract_edges(), std::out_of_range);
        }

        TEST_F(FrameFieldParameterizationTest,
               deleted_attributes_stay_readable_by_the_object)
        {
            auto brep = fixtures::create_box({2});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(0.5);
            EXPECT_TRUE(test::has_any_parameterization_attribute(brep));
            // Deleting detaches the attributes from the meshes, while the object still keeps its
            // own handles to them, as the steps below rely on.
            parameterization.delete_attributes();
            EXPECT_FALSE(test::has_any_parameterization_attribute(brep));

            // A new computation writes into the detached attributes: the
            // meshes stay without them while extraction reads the new
            // results (cells of size 1/4: 5^3 distinct points).
            parameterization.compute_parameterization(0.25);
            EXPECT_FALSE(test::has_any_parameterization_attribute(brep));
            const auto points = parameterization.extract_points();
            ASSERT_EQ(points.size(), 1u);
            EXPECT_EQ(test::distinct_points(*points.begin()->second, 1e-6).size(), 125u);
        }

        TEST_F(FrameFieldParameterizationTest,
               deletion_without_attributes_changes_nothing)
        {
            auto brep = fixtures::create_box({1});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            // Deleting before any computation is allowed and changes nothing; extraction still
            // throws because nothing was computed.
            parameterization.delete_attributes();
            EXPECT_FALSE(test::has_any_parameterization_attribute(brep));
            EXPECT_THROW(parameterization.extract_hexahedra(), std::out_of_range);
        }

        TEST_F(FrameFieldParameterizationTest, second_call_recomputes_for_the_new_size)
        {
            auto brep = fixtures::create_box({2});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(0.5);
            const auto& mesh = brep.blocks().begin()->get_mesh();
            // The handle to the corner-parameter attribute is kept so that it can be compared
            // after the second computation.
            const auto first = test::block_attributes(mesh).corner_parameters;
            parameterization.compute_parameterization(0.25);
            const auto second = test::block_attributes(mesh).corner_parameters;
            // The second computation reuses the same attribute object instead of creating a new
            // one.
            EXPECT_EQ(first, second);
            for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
            {
                const auto& corners = second->value(t);
                for (local_index_t v = 0; v < 4; v++)
                {
                    const auto& point = mesh.point(mesh.polyhedron_vertex({t, v}));
                    // Under identity frames, parameter 0 is x over the new size: a vertex at x =
                    // 0.5 is expected at 2, up to a whole shift.
                    const double expected = point.value(0) / 0.25;
                    const double actual = corners[v].value(0);
                    EXPECT_NEAR(actual - expected, std::round(actual - expected), 1e-3);
                }
            }
        }

        // constant_integer_axis: strict 1e-6 tolerance, equal integers, the
        // first qualifying axis wins.
        TEST(ConstantIntegerAxis, three_corners)
        {
            // One case per rule: the tolerance on each side of 1e-6, a tie between axes,
            // near-integers that differ, a negative value, and no constant axis at all.
            struct Case
            {
                const char* name;
                std::array<Point3D, 3> corners;
                absl::optional<local_index_t> expected;
            };
            // In "integers 0 0 1 differ", axis 0 is integral at every corner but the integers are
            // not equal, so axis 2, which is 3 throughout, is chosen.
            const std::vector<Case> cases{
                {"axis 1 shares 4",
                 {{Point3D{{0.2, 4., 1.}}, Point3D{{1.5, 4., 3.}},
                   Point3D{{0.7, 4., 2.5}}}},
                 1},
                {"two axes, lower wins",
                 {{Point3D{{2., 0.3, 5.}}, Point3D{{2., 0.4, 5.}},
                   Point3D{{2., 0.9, 5.}}}},
                 0},
                {"integers 0 0 1 differ",
                 {{Point3D{{0., 0.5, 3.}}, Point3D{{0., 0.1, 3.}},
                   Point3D{{1., 0.7, 3.}}}},
                 2},
                {"2.0000009 counts",
                 {{Point3D{{0.5, 2.0000009, 0.5}}, Point3D{{0.1, 2., 0.2}},
                   Point3D{{0.3, 1.9999991, 0.}}}},
                 1},
                {"2.000001 does not",
                 {{Point3D{{0.5, 2.000001, 0.5}}, Point3D{{0.1, 2., 0.2}},
                   Point3D{{0.3, 2., 0.7}}}},
                 absl::nullopt},
                {"negative integer",
                 {{Point3D{{-3., 0.5, 0.5}}, Point3D{{-3., 0.1, 0.2}},
                   Point3D{{-3.0000001, 0.3, 0.7}}}},
                 0},
                {"nothing constant",
                 {{Point3D{{0.5, 0.5, 0.5}}, Point3D{{1., 1., 1.}},
                   Point3D{{0.3, 0.3, 0.3}}}},
                 absl::nullopt}};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.name);
                EXPECT_EQ(detail::constant_integer_axis<3>(test_case.corners),
                          test_case.expected);
            }
        }

        TEST(ConstantIntegerAxis, two_corners)
        {
            // Only axis 1 is constant, at 7, so it is chosen even though axis 0 comes first.
            EXPECT_EQ(detail::constant_integer_axis<2>(
                          {{Point2D{{0.3, 7.}}, Point2D{{1.3, 7.}}}}),
                      local_index_t{1});
            // Axis 1 goes from 7 to 8, so only axis 0, constant at 1, qualifies.
            EXPECT_EQ(detail::constant_integer_axis<2>(
                          {{Point2D{{1., 7.}}, Point2D{{1., 8.}}}}),
                      local_index_t{0});
            // Both axes change between the two corners, so no axis is constant and the result is
            // empty.
            EXPECT_EQ(detail::constant_integer_axis<2>(
                          {{Point2D{{1., 7.}}, Point2D{{2., 8.}}}}),
                      absl::nullopt);
        }

        // Identity frame turned counterclockwise about z by the given degrees; axes 0 and 1 turn
        // in the xy plane and axis 2 stays along z.
        Frame<3> rotation_about_z(double degrees)
        {
            const double angle = degrees * 3.14159265358979323846 / 180.;
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            return Frame<3>{
                {Vector3D{{c, s, 0.}}, Vector3D{{-s, c, 0.}}, Vector3D{{0., 0., 1.}}}};
        }

        /// Whether the loop through three vertex frames is singular, with
        /// the matchings of each frame to the next.
        bool loop_is_singular(const Frame<3>& f0, const Frame<3>& f1, const Frame<3>& f2)
        {
            // The three matchings are taken in loop order, with the last one closing the loop back
            // to f0, and passed to is_matching_singular in that same order.
            const auto m01 = match_frames(f0, f1);
            const auto m12 = match_frames(f1, f2);
            const auto m20 = match_frames(f2, f0);
            return detail::is_matching_singular({{&m01, &m12, &m20}});
        }

        TEST(MatchingSingularity, loops_of_three_frames)
        {
            const Frame<3> identity;
            // Equal frames: nothing turns.
            EXPECT_FALSE(loop_is_singular(identity, identity, identity));
            // A swap and back around the loop composes to the identity.
            const Frame<3> swapped{
                {Vector3D{{0., 1., 0.}}, Vector3D{{1., 0., 0.}}, Vector3D{{0., 0., 1.}}}};
            EXPECT_FALSE(loop_is_singular(identity, identity, swapped));
            // Turning by 40 degrees twice, then back by 80 degrees, matches
            // axis 0 with axis 1: the composed matching swaps them.
            EXPECT_TRUE(
                loop_is_singular(identity, rotation_about_z(40.), rotation_about_z(80.)));
            // Each step of this loop turns by 40 degrees at most and the loop returns to the
            // start, and it is expected not to be singular, unlike the 40 then 80 case above.
            EXPECT_FALSE(
                loop_is_singular(identity, rotation_about_z(40.), rotation_about_z(20.)));
        }

        // Frames 45 degrees apart tie, and rounding settles each way of their
        // edge on its own. `turned` is the identity turned by 45 degrees about
        // z; `skewed` is nearly the identity, its first two axes turned
        // opposite ways by 1e-8 and 1e-12, so that matching it to `turned`
        // gives both of them turned's axis 1. A singularity passes through a
        // tetrahedron, so none of its facets is flagged alone, whichever
        // vertex holds which frame. Cells far larger than the tetrahedron
        // make every jump 0: only the matchings flag facets.
        TEST_F(FrameFieldParameterizationTest, tied_frames_flag_no_lone_facet)
        {
            // These are cos 45° and sin 45° rounded to doubles, so axis 0 of turned lies exactly
            // between the identity's axes 0 and 1 up to rounding.
            const Frame<3> turned{{Vector3D{{0.70710678118654746, 0.70710678118654757, 0.}},
                Vector3D{{-0.70710678118654757, 0.70710678118654746, 0.}},
                Vector3D{{0., 0., 1.}}}};
            const Frame<3> skewed{{Vector3D{{1., -1e-8, 0.}}, Vector3D{{-1e-12, 1., 0.}},
                Vector3D{{0., 0., 1.}}}};
            // The four frames go to the vertices in the order given by the permutation, and the
            // do/while over next_permutation covers all 24 assignments, starting from the sorted
            // one.
            const std::array<Frame<3>, 4> frames{
                {turned, rotation_about_z(15.), Frame<3>{}, skewed}};
            std::array<index_t, 4> vertices{{0, 1, 2, 3}};
            do
            {
                auto brep = test::create_tetrahedron_model();
                FrameField field{brep};
                for (index_t k = 0; k < 4; k++)
                {
                    field.set_frame(vertices[k], frames[k]);
                }
                // A cell size of 100 on the unit tetrahedron keeps every parameter jump at 0, as
                // the comment above requires.
                FrameFieldParameterization{field}.compute_parameterization(100.);
                const auto& mesh = brep.blocks().begin()->get_mesh();
                const auto flags = test::block_attributes(mesh).singularities;
                index_t nb_flagged{0};
                for (index_t facet = 0; facet < mesh.facets().nb_facets(); facet++)
                {
                    nb_flagged += flags->value(facet) ? 1 : 0;
                }
                // Zero flagged facets, or two or more, is accepted; exactly one would mean a
                // singularity ending inside the tetrahedron.
                EXPECT_NE(nb_flagged, 1u) << "frames on vertices " << vertices[0]
                                          << vertices[1] << vertices[2] << vertices[3];
            } while (std::next_permutation(vertices.begin(), vertices.end()));
        }

        TEST(EdgeParameterOffset, quarter_cell_along_axis_0)
        {
            const Frame<3> identity;
            // Identity matched with itself pairs each axis with the same axis and a positive sign.
            const auto matching = match_frames(identity, identity);
            // With these values the offset is the edge's component along each frame axis times the
            // last argument: 0.5 × 1/2 = 0.25 on axis 0, and 0 on the others.
            const auto offset = detail::edge_parameter_offset(
                identity, identity, matching, Vector3D{{0.5, 0., 0.}}, 1. / 2.);
            EXPECT_DOUBLE_EQ(offset[0], 0.25);
            EXPECT_DOUBLE_EQ(offset[1], 0.);
            EXPECT_DOUBLE_EQ(offset[2], 0.);
            // Frames scale the offset: doubled directions count twice.
            const auto doubled = identity * 2.;
            // Each doubled axis has length 2: (0, 2, 0)·(0, 0.5, 1) = 1 and (0, 0, 2)·(0, 0.5, 1)
            // = 2, times 1.
            const auto scaled = detail::edge_parameter_offset(
                doubled, doubled, match_frames(doubled, doubled), Vector3D{{0., 0.5, 1.}},
                1.);
            EXPECT_DOUBLE_EQ(scaled[1], 1.);
            EXPECT_DOUBLE_EQ(scaled[2], 2.);
        }

        TEST(EdgeParameterOffset, quarter_turn_averages_the_matched_axes)
        {
            // B is A turned by 90 degrees about z: A's axis 0 matches B's axis 1
            // reversed, A's axis 1 matches B's axis 0. The matched axes agree
            // with A's, so the offset is the edge vector in A's axes.
            const Frame<3> identity;
            const Frame<3> turned{{Vector3D{{0., 1., 0.}}, Vector3D{{-1., 0., 0.}},
                Vector3D{{0., 0., 1.}}}};
            // The assertions pin the matching first, so a failure in the offset cannot come from
            // an unexpected pairing of axes.
            const auto matching = match_frames(identity, turned);
            ASSERT_EQ(matching.axis(0), 1);
            ASSERT_EQ(matching.sign(0), -1);
            ASSERT_EQ(matching.axis(1), 0);
            ASSERT_EQ(matching.sign(1), 1);
            const auto offset = detail::edge_parameter_offset(
                identity, turned, matching, Vector3D{{0.25, 0.1, -0.5}}, 1.);
            // Since the last argument is 1 and A is the identity, the offset equals the edge
            // vector (0.25, 0.1, -0.5) component by component.
            EXPECT_DOUBLE_EQ(offset[0], 0.25);
            EXPECT_DOUBLE_EQ(offset[1], 0.1);
            EXPECT_DOUBLE_EQ(offset[2], -0.5);
        }
    }  // namespace
}  // namespace orvel
