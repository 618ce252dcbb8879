/*
 * Checks that frame fields initialized by FrameFieldSmoother follow the boundary, and that
 * FrameFieldParameterization does not depend on the sign of the frames. On rotated boxes, it
 * measures how far each Surface normal lies from its nearest frame axis. It also maps the
 * extracted hexahedra and quadrangles back onto the unrotated grid, expecting every element to be
 * a grid cell and every cell to appear. On a cylinder and a rotated box, it negates every frame
 * and expects the same singularity flags and the same counts of distinct extracted elements. A
 * single tetrahedron checks that a boundary facet holds the frame axis along its normal, whichever
 * way the normal and the axis point.
 */
#include <gtest/gtest.h>

#include <absl/types/optional.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/polygonal_surface.h"
#include "platform/mesh/solid_facets.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_frame_field_models.h"
#include "tests/frame_field/test_parameterization_checks.h"

// Frames are aligned with the Surfaces whatever the faces' orientation, and
// a frame is the same field whichever sign its axes take.
namespace orvel
{
    namespace
    {
        // Gives the rotations below in radians: pi / 6 is 30 degrees, pi / 9 is 20 and pi / 4 is
        // 45.
        constexpr double pi = 3.14159265358979323846;

        class BoundaryAlignmentTest : public ::testing::Test
        {
        protected:
            // Runs once before the suite's tests, so it happens before any test here builds a
            // FrameField.
            static void SetUpTestSuite() { VessariFrameField::initialize(); }
        };

        struct RotatedBox
        {
            const char* name;
            fixtures::Rotation rotation;
        };

        // The last rotation composes two turns with then(). negated_frames_give_the_same_results
        // reuses it through back().
        std::vector<RotatedBox> rotated_boxes()
        {
            using fixtures::Rotation;
            const Vector3D x{{1., 0., 0.}};
            const Vector3D z{{0., 0., 1.}};
            return {{"30 degrees about x", Rotation::about(x, pi / 6)},
                    {"20 degrees about (1, 2, 3)", Rotation::about(Vector3D{{1., 2., 3.}}, pi / 9)},
                    {"45 degrees about z, then 30 about x",
                     Rotation::about(z, pi / 4).then(Rotation::about(x, pi / 6))}};
        }

        /// Worst angle (degrees), per Surface, between the normal of a
        /// constrained vertex (on no Line) and its nearest frame axis.
        std::vector<double> worst_normal_angles(const BRep& brep, const FrameField& field)
        {
            // One entry per Surface, in brep.surfaces() order; the checks and the printed face
            // numbers rely on that order.
            std::vector<double> worst;
            for (const auto& surface : brep.surfaces())
            {
                const auto& mesh = surface.mesh();
                // Starts at zero, so a Surface with no qualifying vertex reports 0 and passes the
                // threshold.
                double angle{0};
                for (index_t v = 0; v < mesh.nb_vertices(); v++)
                {
                    const auto unique = brep.unique_vertex({surface.component_id(), v});
                    const auto normal = mesh.polygon_vertex_normal(v);
                    // Vertices lacking a normal, or shared with any Line mesh, are left out of the
                    // measure.
                    if (!normal || brep.has_component_mesh_vertices(unique, "Line"))
                    {
                        continue;
                    }
                    angle =
                        std::max(angle, test::angle_to_nearest_axis(field.frame(unique), *normal));
                }
                worst.push_back(angle);
            }
            return worst;
        }

        /// Cells of the box's grid of step `size`, each by its sorted corner
        /// indices: extracted corners are turned back into the box's axes.
        class RotatedGrid
        {
        public:
            template <std::size_t nb_corners>
            using Cell = std::array<std::array<int, 3>, nb_corners>;

            // Keeps the inverse rotation so that points of the rotated box can be mapped back onto
            // the box's own axes.
            RotatedGrid(const fixtures::BoxDescription& box, const fixtures::Rotation& rotation,
                        double size)
                : box_(box), inverse_(rotation.inverse()), size_(size)
            {
            }

            /// The cell, if every corner lies within 1e-3 cells of a grid
            /// vertex and the corners span at most one step along each axis.
            template <std::size_t nb_corners>
            absl::optional<Cell<nb_corners>> cell(
                const std::array<Point3D, nb_corners>& corners) const
            {
                Cell<nb_corners> cell;
                for (std::size_t c = 0; c < nb_corners; c++)
                {
                    const auto indices = vertex(corners[c]);
                    if (!indices)
                    {
                        return absl::nullopt;
                    }
                    cell[c] = *indices;
                }
                // Sorting makes the cell independent of the element's corner order, so a cell
                // found by several elements gives one key in a std::set.
                std::sort(cell.begin(), cell.end());
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    const auto [low, high] = std::minmax_element(
                        cell.begin(), cell.end(),
                        [axis](const auto& a, const auto& b) { return a[axis] < b[axis]; });
                    // A span above one step means the corners are grid vertices but not corners of
                    // a single cell, for example indices 0 and 2 along one axis.
                    if ((*high)[axis] - (*low)[axis] > 1)
                    {
                        return absl::nullopt;
                    }
                }
                return cell;
            }

        private:
            absl::optional<std::array<int, 3>> vertex(const Point3D& point) const
            {
                // The rotation is undone about the box centre, then the offset from origin to
                // centre is added back. This gives coordinates measured from the box origin along
                // unrotated axes.
                const auto centre =
                    box_.origin + Vector3D{{box_.side / 2, box_.side / 2, box_.side / 2}};
                const auto local =
                    inverse_.apply(Vector3D{centre, point}) + Vector3D{box_.origin, centre};
                std::array<int, 3> indices;
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    // With size 0.25, a coordinate of 0.7501 scales to 3.0004 and gives index 3;
                    // 0.76 scales to 3.04, which is more than 1e-3 off, so it gives no vertex.
                    const double scaled = local.value(axis) / size_;
                    indices[axis] = static_cast<int>(std::lround(scaled));
                    // Written as a negated < so that a NaN coordinate also gives no vertex.
                    if (!(std::fabs(scaled - indices[axis]) < 1e-3))
                    {
                        return absl::nullopt;
                    }
                }
                return indices;
            }

            fixtures::BoxDescription box_;
            fixtures::Rotation inverse_;
            double size_;
        };

        /// Distinct grid cells among the elements, and how many elements
        /// are no grid cell.
        template <std::size_t nb_corners>
        struct GridCells
        {
            std::set<RotatedGrid::Cell<nb_corners>> cells;
            index_t nb_off_grid{0};

            // Off-grid elements are counted, not stored, so the expectations can require that
            // there are none.
            void add(const absl::optional<RotatedGrid::Cell<nb_corners>>& cell)
            {
                if (cell)
                {
                    cells.insert(*cell);
                }
                else
                {
                    nb_off_grid++;
                }
            }
        };

        // Corner maps a corner index to a point, so one helper serves both hexahedra (8 corners)
        // and quadrangles (4).
        template <std::size_t nb_corners, typename Corner>
        std::array<Point3D, nb_corners> element_corners(const Corner& corner)
        {
            std::array<Point3D, nb_corners> corners;
            for (local_index_t c = 0; c < nb_corners; c++)
            {
                corners[c] = corner(c);
            }
            return corners;
        }

        TEST_F(BoundaryAlignmentTest, rotated_boxes_are_aligned_and_give_the_grid)
        {
            const fixtures::BoxDescription box{4};
            for (const auto& rotated : rotated_boxes())
            {
                SCOPED_TRACE(rotated.name);
                auto brep = fixtures::create_rotated_box(box, rotated.rotation);
                FrameField field{brep};
                // Only the smoother's initialization runs; the alignment is measured on its
                // result.
                FrameFieldSmoother{field}.initialize_frame_field();

                const auto angles = worst_normal_angles(brep, field);
                // The worst angles are printed before they are asserted, so each run shows the
                // margin.
                std::cout << "[ rotated box ] " << rotated.name
                          << ": worst normal to nearest axis per face (deg):";
                for (const auto angle : angles)
                {
                    std::cout << " " << angle;
                }
                std::cout << std::endl;
                for (index_t face = 0; face < angles.size(); face++)
                {
                    // The threshold is in degrees, the unit that worst_normal_angles reports.
                    EXPECT_LT(angles[face], 0.05) << "face " << face;
                }

                // Two cell sizes, 1/2 and 1/4. For k = 2, the expectations are 8 distinct
                // hexahedra and 4 distinct quadrangles per face.
                for (const index_t k : {2u, 4u})
                {
                    SCOPED_TRACE("size 1/" + std::to_string(k));
                    const double size = 1. / k;
                    const RotatedGrid grid{box, rotated.rotation, size};
                    // A new parameterization is built for each size from the same field.
                    FrameFieldParameterization parameterization{field};
                    parameterization.compute_parameterization(size);

                    // Cells come once per tetrahedron that finds them.
                    const auto& block = *brep.blocks().begin();
                    const auto hexahedra = parameterization.extract_hexahedra();
                    const auto& solid = *hexahedra.at(block.id());
                    GridCells<8> cubes;
                    for (index_t h = 0; h < solid.nb_polyhedra(); h++)
                    {
                        cubes.add(grid.cell(element_corners<8>(
                            [&](local_index_t c) {
                                return solid.point(solid.polyhedron_vertex({h, c}));
                            })));
                    }
                    // One entry per Surface, in brep.surfaces() order, so the printed face numbers
                    // match the checked ones.
                    std::vector<GridCells<4>> faces;
                    const auto quadrangles = parameterization.extract_quadrangles();
                    for (const auto& surface : brep.surfaces())
                    {
                        const auto& mesh = *quadrangles.at(surface.id());
                        auto& squares = faces.emplace_back();
                        for (index_t q = 0; q < mesh.nb_polygons(); q++)
                        {
                            squares.add(grid.cell(element_corners<4>(
                                [&](local_index_t c) {
                                    return mesh.point(mesh.polygon_vertex({q, c}));
                                })));
                        }
                    }
                    std::cout << "[ rotated box ] " << rotated.name << ", size 1/" << k << ": "
                              << cubes.cells.size() << " distinct hexahedra (" << cubes.nb_off_grid
                              << " off the grid); distinct quadrangles "
                              << "per face (off the grid):";
                    for (const auto& squares : faces)
                    {
                        std::cout << " " << squares.cells.size() << " (" << squares.nb_off_grid
                                  << ")";
                    }
                    std::cout << std::endl;
                    // Every cell of the grid appears and nothing else does: k³ distinct cubes with
                    // no element off the grid, and k² squares on each face.
                    EXPECT_EQ(cubes.cells.size(), k * k * k);
                    EXPECT_EQ(cubes.nb_off_grid, 0u);
                    for (index_t face = 0; face < faces.size(); face++)
                    {
                        EXPECT_EQ(faces[face].cells.size(), k * k) << "face " << face;
                        EXPECT_EQ(faces[face].nb_off_grid, 0u) << "face " << face;
                    }
                }
            }
        }

        /// What a parameterization gives, up to the sign of the frames.
        struct ParameterizationResults
        {
            // Filled per element in the order parameterization_results uses: block facets, then
            // surface polygons, then line edges. The whole vector can therefore be compared at
            // once.
            std::vector<bool> flags;
            // Distinct extracted cells (merged by centroid), per component in
            // model order.
            std::vector<std::size_t> points_per_block;
            std::vector<std::size_t> edges_per_line;
            std::vector<std::size_t> quadrangles_per_surface;
            std::vector<std::size_t> hexahedra_per_block;
        };

        /// Distinct elements of an extracted mesh, merged by centroid; the
        /// vertex of element e at corner v is vertex(e, v).
        template <typename Mesh, typename Vertex>
        std::size_t nb_distinct(const Mesh& mesh, index_t nb_elements, local_index_t nb_corners,
                                double tolerance, const Vertex& vertex)
        {
            // Centroids closer than the tolerance are merged, so coincident copies of one element
            // count once.
            test::PointMerger merger{tolerance};
            for (index_t e = 0; e < nb_elements; e++)
            {
                Vector3D sum;
                for (local_index_t v = 0; v < nb_corners; v++)
                {
                    sum += Vector3D{mesh.point(vertex(e, v))};
                }
                // The centroid is the mean of the corners; for example, a unit square at z = 0
                // gives (0.5, 0.5, 0).
                merger.add(Point3D{(sum / nb_corners).values()});
            }
            return merger.points().size();
        }

        ParameterizationResults parameterization_results(const BRep& brep, const FrameField& field,
                                                         double size)
        {
            // Builds a new parameterization from the field's current frames, so a second call
            // after the frames change reflects the change.
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(size);
            ParameterizationResults results;
            const auto add_flags =
                [&results](const VariableAttribute<bool>& flags, index_t nb_elements)
            {
                for (index_t e = 0; e < nb_elements; e++)
                {
                    results.flags.push_back(flags.value(e));
                }
            };
            // The merge tolerance is one tenth of a cell, e.g. 0.025 for the size 0.25 used below.
            const double tolerance = 0.1 * size;
            const auto points = parameterization.extract_points();
            const auto hexahedra = parameterization.extract_hexahedra();
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.get_mesh();
                // Flags come from the block mesh's singularities attribute, one per facet.
                add_flags(*test::block_attributes(mesh).singularities, mesh.facets().nb_facets());
                results.points_per_block.push_back(
                    test::distinct_points(*points.at(block.id()), tolerance).size());
                const auto& solid = *hexahedra.at(block.id());
                results.hexahedra_per_block.push_back(
                    nb_distinct(solid, solid.nb_polyhedra(), 8, tolerance,
                                [&](index_t h, local_index_t v) {
                                    return solid.polyhedron_vertex({h, v});
                                }));
            }
            const auto quadrangles = parameterization.extract_quadrangles();
            for (const auto& surface : brep.surfaces())
            {
                const auto& mesh = surface.get_mesh();
                // Then one flag per polygon of each Surface, after every block's flags.
                add_flags(*test::surface_attributes(mesh).singularities, mesh.nb_polygons());
                const auto& squares = *quadrangles.at(surface.id());
                results.quadrangles_per_surface.push_back(
                    nb_distinct(squares, squares.nb_polygons(), 4, tolerance,
                                [&](index_t q, local_index_t v) {
                                    return squares.polygon_vertex({q, v});
                                }));
            }
            const auto edges = parameterization.extract_edges();
            for (const auto& line : brep.lines())
            {
                const auto& mesh = line.get_mesh();
                // Line flags come last, one per edge.
                add_flags(*test::line_attributes(mesh).singularities, mesh.nb_edges());
                const auto& curve = *edges.at(line.id());
                results.edges_per_line.push_back(nb_distinct(curve, curve.nb_edges(), 2, tolerance,
                                                             [&](index_t e, local_index_t v) {
                                                                 return curve.edge_vertex({e, v});
                                                             }));
            }
            return results;
        }

        // Sums the counts into text for the summary line.
        std::string sum_text(const std::vector<std::size_t>& counts)
        {
            return std::to_string(std::accumulate(counts.begin(), counts.end(), std::size_t{0}));
        }

        TEST_F(BoundaryAlignmentTest, negated_frames_give_the_same_results)
        {
            struct Model
            {
                const char* name;
                std::function<BRep()> create;
                double size;
            };
            // Both models use cells of size 0.25, and the rotated box takes the last rotation of
            // rotated_boxes.
            const std::vector<Model> models{
                {"cylinder", [] { return fixtures::create_cylinder({10}); }, 0.25},
                {"rotated box",
                 [] { return fixtures::create_rotated_box({4}, rotated_boxes().back().rotation); },
                 0.25}};
            for (const auto& model : models)
            {
                SCOPED_TRACE(model.name);
                auto brep = model.create();
                FrameField field{brep};
                FrameFieldSmoother{field}.initialize_frame_field();
                // Results from the smoothed field, before any frame is negated.
                const auto results = parameterization_results(brep, field, model.size);
                for (index_t v = 0; v < field.solid().nb_vertices(); v++)
                {
                    // Negates every direction of every frame. The field is the same up to sign, so
                    // every result below must match exactly.
                    field.set_frame(v, field.frame(v) * -1.);
                }
                const auto negated = parameterization_results(brep, field, model.size);
                // Compares the full vectors of flags, element by element and in the same order.
                EXPECT_TRUE(results.flags == negated.flags);
                EXPECT_EQ(results.points_per_block, negated.points_per_block);
                EXPECT_EQ(results.edges_per_line, negated.edges_per_line);
                EXPECT_EQ(results.quadrangles_per_surface, negated.quadrangles_per_surface);
                EXPECT_EQ(results.hexahedra_per_block, negated.hexahedra_per_block);
                // Every Surface holds its normal axis on both sides, so every
                // one gives quadrangles.
                for (index_t surface = 0; surface < results.quadrangles_per_surface.size();
                     surface++)
                {
                    // Also checks that each count is above zero, so the equalities are not met by
                    // both runs giving nothing.
                    EXPECT_GT(results.quadrangles_per_surface[surface], 0u)
                        << "Surface " << surface;
                }
                std::cout << "[ negated frames ] " << model.name << ": "
                          << std::count(results.flags.begin(), results.flags.end(), true)
                          << " flagged elements; distinct points "
                          << sum_text(results.points_per_block) << ", edges "
                          << sum_text(results.edges_per_line) << ", quadrangles "
                          << sum_text(results.quadrangles_per_surface) << ", hexahedra "
                          << sum_text(results.hexahedra_per_block) << std::endl;
            }
        }

        // The tetrahedron with a Surface on its facet z = 0, frames along the
        // coordinate axes and cells of size 0.8: the apex at z = 1 is 1.25
        // cells above the facet when axis 2 is held at an integer there, and
        // 1 cell above it when nothing is held (every pair free, the solution
        // zero, every parameter 0). Axis 2 is held whichever way the normal
        // and the axis point.
        TEST_F(BoundaryAlignmentTest, an_axis_along_either_side_of_the_normal_is_held)
        {
            const auto facet = test::facet_triangle(3);
            auto upward = facet;
            // Swapping the second and third vertex, and their points, reverses the triangle's
            // winding and so its normal; the case names give -z for facet and +z for upward.
            std::swap(upward.vertices[1], upward.vertices[2]);
            std::swap(upward.points[1], upward.points[2]);
            for (const auto& [triangle, normal_name] :
                 {std::pair<test::SurfaceTriangle, const char*>{facet, "normal -z"},
                  {upward, "normal +z"}})
            {
                // Each orientation is tried with identity frames and with all frames negated, four
                // cases in all.
                for (const double sign : {1., -1.})
                {
                    SCOPED_TRACE(std::string{normal_name} +
                                 (sign > 0 ? ", frames +" : ", frames -"));
                    auto brep = test::create_tetrahedron_model({triangle});
                    FrameField field{brep};
                    for (index_t v = 0; v < 4; v++)
                    {
                        // Every one of the 4 vertices gets the coordinate frame or its negation,
                        // so axis 2 lies along the normal or against it.
                        field.set_frame(v, Frame<3>{} * sign);
                    }
                    FrameFieldParameterization parameterization{field};
                    // The cell size 0.8 from the comment above: an apex 1 unit above the facet is
                    // 1 / 0.8 = 1.25 cells up.
                    parameterization.compute_parameterization(0.8);
                    const auto& mesh = brep.blocks().begin()->get_mesh();
                    // corner_parameters holds, per tetrahedron, the parameters of its corners;
                    // value(0) is the tetrahedron of this model. The absolute value is checked
                    // because the sign of the apex's parameter follows the sign of the frames.
                    const auto corners = test::block_attributes(mesh).corner_parameters->value(0);
                    // Local vertex 3 is the apex.
                    EXPECT_NEAR(std::fabs(corners[3].value(2)), 1.25, 1e-6);
                }
            }
        }
    }  // namespace
}  // namespace orvel
