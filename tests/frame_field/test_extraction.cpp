/*
 * Tests the frame-field parameterization's extraction of points, edges, quadrangles and hexahedra,
 * together with the cell-search and chart helpers in `detail` that the extraction relies on. Each
 * model-level test builds a BRep fixture, wraps it in a FrameField and a
 * FrameFieldParameterization, and calls compute_parameterization(size) before any extract_* call.
 * Each extractor returns a map from component id to a mesh, and that mesh carries a vertex
 * attribute naming the source element of the component mesh. The helpers BoxGrid, box_hexahedra
 * and box_quadrangle map extracted positions back to integer grid indices, then check that each
 * element is an undistorted unit cell of that grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame_field/detail/cell_search.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/logger.h"
#include "platform/geometry/barycentric_coordinates.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/polygonal_surface.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/frame_field/test_parameterization_checks.h"

namespace orvel
{
    namespace
    {
        class FrameFieldExtractionTest : public ::testing::Test
        {
        protected:
            // Runs once before the first test of this suite, so every test below sees an
            // initialized VessariFrameField.
            static void SetUpTestSuite() { VessariFrameField::initialize(); }
        };

        // Finds the per-vertex source-element attribute on an extracted mesh by its name and casts
        // it to an index attribute. It expects the default to be NO_ID, so a vertex never assigned
        // reads as NO_ID and fails the range checks done by callers. Some callers invoke it only
        // for these expectations.
        const VariableAttribute<index_t>& element_attribute(const VertexSet& mesh)
        {
            auto attribute = std::dynamic_pointer_cast<VariableAttribute<index_t>>(
                mesh.vertex_attribute_manager().find_attribute_base(
                    FrameFieldParameterization::mesh_element_attribute_name));
            EXPECT_TRUE(attribute);
            EXPECT_EQ(attribute->default_value(), NO_ID);
            return *attribute;
        }

        /// Grid of a box with cells of size `size`: the index of a point on
        /// a grid vertex (within 1e-6), failing the test otherwise.
        struct BoxGrid
        {
            // Box fixture whose origin and side define the grid; the grid is unrelated to the
            // fixture's own cell count.
            fixtures::BoxDescription box;
            // Number of grid cells along each side of the box.
            index_t k;

            // Cell edge length; for example, side 2 with k = 4 gives 0.5.
            double size() const { return box.side / k; }
            std::array<index_t, 3> vertex(const Point3D& point) const
            {
                std::array<index_t, 3> indices;
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    // Offset from the box origin measured in cells. For example, origin x 1, size
                    // 0.5 and point x 2 give 2.0, so grid index 2.
                    const double scaled = (point.value(axis) - box.origin.value(axis)) / size();
                    const double rounded = std::round(scaled);
                    // A point off the grid by more than 1e-6 cell fails here, but the loop still
                    // continues with the rounded value.
                    EXPECT_NEAR(scaled, rounded, 1e-6) << point.string();
                    EXPECT_GE(rounded, 0.);
                    EXPECT_LE(rounded, static_cast<double>(k));
                    // Clamping at 0 keeps the conversion to unsigned defined when the range check
                    // above has already failed on a negative index.
                    indices[axis] = static_cast<index_t>(std::max(rounded, 0.));
                }
                return indices;
            }
        };

        /// Distinct cells of extracted meshes, each by the grid indices of
        /// its corners in element order, after checking that the corners are
        /// the unit cell of the grid in the corner order of the parameter
        /// axes (the identity frames make parameter axes the x, y, z axes).
        template <index_t nb_corners>
        using GridCell = std::array<std::array<index_t, 3>, nb_corners>;

        // Checks each corner's index offset from corner 0, axis by axis, against the expected
        // offset list. Corner 0 is compared with itself, so the first expected offset must be all
        // zeros. The subtraction uses int because index_t is unsigned and offsets can be negative.
        void expect_unit_cell_offsets(const std::vector<std::array<index_t, 3>>& corners,
                                      const std::vector<std::array<int, 3>>& expected_offsets)
        {
            for (index_t c = 0; c < corners.size(); c++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    EXPECT_EQ(
                        static_cast<int>(corners[c][axis]) - static_cast<int>(corners[0][axis]),
                        expected_offsets[c][axis])
                        << "corner " << c;
                }
            }
        }

        // Checks every polyhedron of an extracted solid: it must have 8 vertices in the `cube`
        // corner order, volume size cubed and a scaled Jacobian of 1, which together mean an
        // undistorted grid cube. It returns the distinct cells as a set, so a duplicated
        // hexahedron collapses and the caller's count drops below k cubed.
        std::set<GridCell<8>> box_hexahedra(const HybridSolid<3>& mesh, const BoxGrid& grid)
        {
            // Bottom face (0, 0, 0) → (1, 0, 0) → (1, 1, 0) → (0, 1, 0), then the top face in the
            // same order one step up the third axis.
            static const std::vector<std::array<int, 3>> cube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                                              {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                                              {1, 1, 1}, {0, 1, 1}};
            std::set<GridCell<8>> cells;
            for (index_t h = 0; h < mesh.nb_polyhedra(); h++)
            {
                EXPECT_EQ(mesh.nb_polyhedron_vertices(h), 8);
                std::array<Point3D, 8> points;
                std::vector<std::array<index_t, 3>> corners;
                GridCell<8> cell;
                for (local_index_t v = 0; v < 8; v++)
                {
                    points[v] = mesh.point(mesh.polyhedron_vertex({h, v}));
                    cell[v] = grid.vertex(points[v]);
                    corners.push_back(cell[v]);
                }
                expect_unit_cell_offsets(corners, cube);
                EXPECT_NEAR(test::hexahedron_volume(points), std::pow(grid.size(), 3), 1e-9);
                EXPECT_NEAR(test::scaled_jacobian(points), 1., 1e-9);
                cells.insert(cell);
            }
            return cells;
        }

        /// The quadrangle's corners are a unit square of the grid, counter-
        /// clockwise in the plane of the two axes after the constant one.
        GridCell<4> box_quadrangle(const PolygonalSurface<3>& mesh, index_t q, const BoxGrid& grid)
        {
            // Finds the axis on which the first three corners agree, builds the expected
            // counter-clockwise unit square in the two remaining axes, and checks the corners
            // against it.
            EXPECT_EQ(mesh.nb_polygon_vertices(q), 4);
            GridCell<4> cell;
            std::vector<std::array<index_t, 3>> corners;
            for (local_index_t v = 0; v < 4; v++)
            {
                cell[v] = grid.vertex(mesh.point(mesh.polygon_vertex({q, v})));
                corners.push_back(cell[v]);
            }
            // Three corners of a grid unit square agree only on the normal axis. For corners
            // (0,0,2), (1,0,2), (1,1,2): axis 0 differs at corner 1, axis 1 differs at corner 2,
            // and axis 2 matches, so constant becomes 2.
            local_index_t constant{0};
            while (constant < 3 && !(corners[0][constant] == corners[1][constant] &&
                                     corners[0][constant] == corners[2][constant]))
            {
                constant++;
            }
            EXPECT_LT(constant, 3);
            // Cyclic successors of the constant axis: constant 2 gives u = 0 and w = 1, so the
            // expected order is counter-clockwise seen from +z.
            const local_index_t u = (constant + 1) % 3;
            const local_index_t w = (constant + 2) % 3;
            // Offsets in (u, w) are (0,0), (1,0), (1,1), (0,1).
            std::vector<std::array<int, 3>> square(4, {{0, 0, 0}});
            square[1][u] = 1;
            square[2][u] = 1;
            square[2][w] = 1;
            square[3][w] = 1;
            expect_unit_cell_offsets(corners, square);
            return cell;
        }

        // For k = 1, 2 and 4 cells per side, the extraction must reproduce exactly the regular
        // grid: (k+1)^3 points, k^3 cubes, 6k^2 boundary squares and 12k boundary segments.
        TEST_F(FrameFieldExtractionTest, box_extraction_gives_the_grid)
        {
            for (const index_t k : {1u, 2u, 4u})
            {
                SCOPED_TRACE("k " + std::to_string(k));
                // First member is the fixture's cell count (4), then side 2 and an off-centre
                // origin, so the grid is not anchored at zero.
                const BoxGrid grid{{4, 2., Point3D{{1., -2., 0.5}}}, k};
                auto brep = fixtures::create_box(grid.box);
                FrameField field{brep};
                FrameFieldParameterization parameterization{field};
                // The target cell length is the grid cell size, for example 2 / 4 = 0.5 for k = 4.
                parameterization.compute_parameterization(grid.size());

                const auto points = parameterization.extract_points();
                // A box has one Block, so exactly one point set is expected.
                ASSERT_EQ(points.size(), 1u);
                const auto& block = *brep.blocks().begin();
                const auto& point_set = *points.at(block.id());
                const auto& point_origins = element_attribute(point_set);
                std::set<std::array<index_t, 3>> grid_points;
                for (index_t v = 0; v < point_set.nb_vertices(); v++)
                {
                    grid_points.insert(grid.vertex(point_set.point(v)));
                    // Each extracted point names an element of the Block mesh as its source.
                    EXPECT_LT(point_origins.value(v), block.get_mesh().nb_polyhedra());
                }
                // The set drops repeated positions, so this counts distinct grid points. For k = 2
                // that is 3 * 3 * 3 = 27.
                EXPECT_EQ(grid_points.size(), (k + 1) * (k + 1) * (k + 1));

                const auto hexahedra = parameterization.extract_hexahedra();
                ASSERT_EQ(hexahedra.size(), 1u);
                const auto& solid = *hexahedra.at(block.id());
                // Hexahedra share no vertices: each polyhedron owns its 8.
                EXPECT_EQ(solid.nb_vertices(), 8 * solid.nb_polyhedra());
                const auto& hexahedron_origins = element_attribute(solid);
                for (index_t v = 0; v < solid.nb_vertices(); v++)
                {
                    EXPECT_LT(hexahedron_origins.value(v), block.get_mesh().nb_polyhedra());
                }
                // Distinct unit cubes must number k cubed, for example 8 for k = 2.
                EXPECT_EQ(box_hexahedra(solid, grid).size(), k * k * k);

                const auto quadrangles = parameterization.extract_quadrangles();
                // One quadrangle mesh per box face Surface.
                ASSERT_EQ(quadrangles.size(), 6u);
                std::set<GridCell<4>> squares;
                for (const auto& surface : brep.surfaces())
                {
                    const auto& mesh = *quadrangles.at(surface.id());
                    // Called only to check that the source attribute exists with default NO_ID.
                    element_attribute(mesh);
                    for (index_t q = 0; q < mesh.nb_polygons(); q++)
                    {
                        auto cell = box_quadrangle(mesh, q, grid);
                        // Sorting the corner indices makes the set key independent of starting
                        // corner and orientation.
                        std::sort(cell.begin(), cell.end());
                        squares.insert(cell);
                    }
                }
                // Each of the 6 faces holds k * k distinct unit squares.
                EXPECT_EQ(squares.size(), 6 * k * k);

                const auto edges = parameterization.extract_edges();
                // One edge mesh per box Line: the 12 box edges.
                ASSERT_EQ(edges.size(), 12u);
                std::set<GridCell<2>> segments;
                for (const auto& line : brep.lines())
                {
                    const auto& curve = *edges.at(line.id());
                    element_attribute(curve);
                    for (index_t e = 0; e < curve.nb_edges(); e++)
                    {
                        GridCell<2> cell{{grid.vertex(curve.point(curve.edge_vertex({e, 0}))),
                                          grid.vertex(curve.point(curve.edge_vertex({e, 1})))}};
                        // Manhattan length between the two grid vertices. A value of 1 means the
                        // segment joins grid neighbours along a single axis.
                        int length{0};
                        for (local_index_t axis = 0; axis < 3; axis++)
                        {
                            length += std::abs(static_cast<int>(cell[1][axis]) -
                                               static_cast<int>(cell[0][axis]));
                        }
                        EXPECT_EQ(length, 1);
                        // Sorting makes the key independent of the edge direction.
                        std::sort(cell.begin(), cell.end());
                        segments.insert(cell);
                    }
                }
                // Each of the 12 box edges is cut into k unit segments.
                EXPECT_EQ(segments.size(), 12 * k);
            }
        }

        TEST_F(FrameFieldExtractionTest, two_block_hexahedra_stay_in_their_block)
        {
            // With 4 cells the second Block holds a Surface with Corners at
            // quarters of the side: cells of a quarter keep them integral.
            for (const auto& [cells, k] : std::vector<std::pair<index_t, index_t>>{{2, 2}, {4, 4}})
            {
                // Cell size side / k; with 4 fixture cells, k = 4 gives 0.25.
                SCOPED_TRACE("cells " + std::to_string(cells));
                const fixtures::BoxDescription box{cells, 1., Point3D{}};
                auto brep = fixtures::create_two_block_box(box);
                FrameField field{brep};
                FrameFieldParameterization parameterization{field};
                // Cell length side / k, for example 1 / 4 = 0.25.
                parameterization.compute_parameterization(box.side / k);
                const auto hexahedra = parameterization.extract_hexahedra();
                // One hexahedral solid per Block.
                ASSERT_EQ(hexahedra.size(), 2u);
                index_t block_index{0};
                for (const auto& block : brep.blocks())
                {
                    // Block 0 spans x in [0, 1], block 1 x in [1, 2].
                    const BoxGrid grid{
                        {box.cells, box.side, Point3D{{static_cast<double>(block_index), 0., 0.}}},
                        k};
                    // grid.vertex requires indices within [0, k], so a hexahedron corner outside
                    // this Block's slab fails here, besides the k cubed count.
                    EXPECT_EQ(box_hexahedra(*hexahedra.at(block.id()), grid).size(), k * k * k);
                    block_index++;
                }
            }
        }

        /// Smallest barycentric coordinate of a point in a 3D tetrahedron.
        double lowest_barycentric(const Point3D& point, const Tetrahedron& tetrahedron)
        {
            // A negative minimum means the point lies outside the tetrahedron, by that fraction of
            // the height over the corresponding facet.
            const auto lambdas = tetrahedron_barycentric_coordinates(point, tetrahedron);
            return *std::min_element(lambdas.begin(), lambdas.end());
        }

        // Whatever the size, every extracted point and every cell corner lies
        // in the Block tetrahedron it names (up to the relative tolerance): a
        // cell much larger than the model gives a few points or none, never
        // points extrapolated far outside.
        TEST_F(FrameFieldExtractionTest, points_and_corners_lie_in_their_tetrahedra)
        {
            // Cylinder fixture: unlike the box, its frame field and parameter lines need not
            // follow the grid.
            auto brep = fixtures::create_cylinder({3, 2., Point3D{{-1., -1., -1.}}});
            FrameField field{brep};
            // The frame field is initialized by the smoother before any parameterization in this
            // test is computed.
            FrameFieldSmoother{field}.initialize_frame_field();
            const auto& block = *brep.blocks().begin();
            // The reference cast throws std::bad_cast if the Block mesh is not tetrahedral.
            const auto& mesh = dynamic_cast<const TetrahedralSolid<3>&>(block.get_mesh());
            // Sizes range from a fraction of the model up to 1e30, so integer parameters become
            // sparse or absent.
            for (const double size : {0.3, 20., 1e5, 1e30})
            {
                SCOPED_TRACE(size);
                FrameFieldParameterization parameterization{field};
                parameterization.compute_parameterization(size);
                // point_of maps an extracted vertex index to its position. The vertex's source
                // attribute selects the tetrahedron, and the smallest barycentric coordinate may
                // fall below zero only by the relative tolerance plus rounding.
                const auto check = [&](const VertexSet& extracted, const auto& point_of)
                {
                    const auto& origins = element_attribute(extracted);
                    for (index_t v = 0; v < extracted.nb_vertices(); v++)
                    {
                        const auto tetrahedron = mesh.tetrahedron(origins.value(v));
                        EXPECT_GE(lowest_barycentric(point_of(v), tetrahedron),
                                  -detail::barycentric_tolerance - 1e-9)
                            << point_of(v).string();
                    }
                };
                const auto points = parameterization.extract_points();
                const auto& point_set = *points.at(block.id());
                check(point_set, [&](index_t v) { return point_set.point(v); });
                const auto hexahedra = parameterization.extract_hexahedra();
                const auto& solid = *hexahedra.at(block.id());
                check(solid, [&](index_t v) { return solid.point(v); });
                // Beyond 10 the cell is far larger than this cylinder.
                if (size > 10.)
                {
                    // Only the Corners and their neighbourhood reach the
                    // integer point 0; no cell fits.
                    EXPECT_LE(point_set.nb_vertices(), mesh.nb_polyhedra());
                    EXPECT_EQ(solid.nb_polyhedra(), 0u);
                }
                else
                {
                    EXPECT_GT(solid.nb_polyhedra(), 0u);
                }
                // Results are discarded: these calls only need to finish without throwing at every
                // size.
                parameterization.extract_quadrangles();
                parameterization.extract_edges();
            }
        }

        TEST_F(FrameFieldExtractionTest, extraction_before_computation_is_out_of_range)
        {
            auto brep = fixtures::create_box({1});
            FrameField field{brep};
            const FrameFieldParameterization parameterization{field};
            // The level and sink are saved so they can be restored at the end, and trace level
            // makes sure the extraction message reaches the capturing sink.
            const auto level = Logger::level();
            Logger::set_level(Logger::Level::trace);
            std::vector<std::string> messages;
            // The sink appends each message to `messages`; set_sink returns the sink it replaces.
            const auto previous = Logger::set_sink([&](Logger::Level, absl::string_view message)
                                                   { messages.emplace_back(message); });
            const std::vector<std::pair<std::string, std::function<void()>>> extractors{
                {"points", [&] { parameterization.extract_points(); }},
                {"edges", [&] { parameterization.extract_edges(); }},
                {"quadrangles", [&] { parameterization.extract_quadrangles(); }},
                {"hexahedra", [&] { parameterization.extract_hexahedra(); }}};
            for (const auto& extractor : extractors)
            {
                SCOPED_TRACE(extractor.first);
                // Cleared so each extractor is checked for its own single message.
                messages.clear();
                try
                {
                    extractor.second();
                    // Reached only if the extractor did not throw.
                    ADD_FAILURE() << "no exception";
                }
                catch (const std::out_of_range& exception)
                {
                    // This is the text thrown by the hash map's at(), so the failure comes from
                    // looking up a component with no computed parameterization.
                    EXPECT_EQ(std::string{exception.what()},
                              "absl::container_internal::raw_hash_map<>::at");
                }
                // The extractor logs its message once, before the lookup throws.
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0],
                          "[FrameFieldParameterization] Extracting " + extractor.first);
            }
            // Restores the sink and level saved before the loop.
            Logger::set_sink(previous);
            Logger::set_level(level);
        }

        // Extracting hexahedra twice must give identical meshes and leave the stored corner
        // parameters untouched.
        TEST_F(FrameFieldExtractionTest, repeated_extraction_is_identical_and_reads_only)
        {
            auto brep = fixtures::create_cylinder({3});
            FrameField field{brep};
            FrameFieldParameterization parameterization{field};
            parameterization.compute_parameterization(0.3);
            const auto& block = *brep.blocks().begin();
            // Per-element attributes of the Block mesh, read through the test helper.
            const auto attributes = test::block_attributes(block.get_mesh());
            std::vector<detail::CornerParameters<3>> before;
            for (index_t t = 0; t < block.get_mesh().nb_polyhedra(); t++)
            {
                // Snapshot of every tetrahedron's corner parameters, taken before any extraction.
                before.push_back(attributes.corner_parameters->value(t));
            }
            const auto first = parameterization.extract_hexahedra();
            const auto second = parameterization.extract_hexahedra();
            const auto& a = *first.at(block.id());
            const auto& b = *second.at(block.id());
            ASSERT_EQ(a.nb_vertices(), b.nb_vertices());
            ASSERT_EQ(a.nb_polyhedra(), b.nb_polyhedra());
            EXPECT_GT(a.nb_polyhedra(), 0u);
            for (index_t v = 0; v < a.nb_vertices(); v++)
            {
                // Exact equality: both extractions must compute bit-identical positions and
                // sources.
                EXPECT_EQ(a.point(v), b.point(v));
                EXPECT_EQ(element_attribute(a).value(v), element_attribute(b).value(v));
            }
            for (index_t h = 0; h < a.nb_polyhedra(); h++)
            {
                EXPECT_EQ(a.polyhedron_vertices(h), b.polyhedron_vertices(h));
            }
            for (index_t t = 0; t < block.get_mesh().nb_polyhedra(); t++)
            {
                // The stored charts after both extractions must equal the snapshot.
                EXPECT_EQ(attributes.corner_parameters->value(t), before[t]);
            }
        }

        // The unit square [0, 1]^2 of z = 0 cut into two triangles along its
        // diagonal, each chart equal to its positions (in the given order of
        // charts), for the quadrangle search.
        struct TwoTriangles
        {
            // Triangle 0 is (0, 1, 2) and triangle 1 is (0, 2, 3); they share the diagonal from
            // vertex 0 to vertex 2.
            TwoTriangles()
            {
                auto builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
                for (const auto& point : {Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}},
                                          Point3D{{1., 1., 0.}}, Point3D{{0., 1., 0.}}})
                {
                    builder->create_point(point);
                }
                builder->create_triangle({0, 1, 2});
                builder->create_triangle({0, 2, 3});
                // Adjacencies let the search cross the diagonal into triangle 1.
                builder->compute_polygon_adjacencies();
                // Attributes are created under the names "corners" and "flags"; every polygon
                // starts non-singular.
                attributes.corner_parameters =
                    mesh->polygon_attribute_manager()
                        .find_or_create_attribute<VariableAttribute, detail::CornerParameters<2>>(
                            "corners", {}, {true, false});
                attributes.singularities = mesh->polygon_attribute_manager()
                                               .find_or_create_attribute<VariableAttribute, bool>(
                                                   "flags", false, {true, false});
                // The second chart is shifted by whole cells: the search
                // re-expresses it in the first one.
                attributes.corner_parameters->set_value(
                    0, {{Point2D{{0., 0.}}, Point2D{{1., 0.}}, Point2D{{1., 1.}}}});
                // Triangle 1's vertices 0, 2, 3 sit at (0,0), (1,1), (0,1) shifted by (5, -3), so
                // the search must undo that shift across the shared diagonal.
                attributes.corner_parameters->set_value(
                    1, {{Point2D{{5., -3.}}, Point2D{{6., -2.}}, Point2D{{5., -2.}}}});
            }

            /// The search for the cell of that centre from triangle 0.
            absl::optional<detail::QuadrangleCell> locate(const Point2D& centre) const
            {
                // The search starts from triangle 0 and receives the singular elements computed
                // from the current flags.
                return detail::locate_quadrangle_cell(
                    *mesh, attributes, detail::singular_elements(*mesh, attributes), centre, 0);
            }

            // Surface owned by this struct; the builder in the constructor writes into it.
            std::unique_ptr<TriangulatedSurface<3>> mesh{TriangulatedSurface<3>::create()};
            // Per-triangle charts and singularity flags read by the search.
            detail::ComponentAttributes<2> attributes;
        };

        TEST(CellSearch, square_over_two_charts)
        {
            TwoTriangles surface;
            // The centre (0.5, 0.5) selects the unit cell [0, 1]^2.
            const auto cell = surface.locate(Point2D{{0.5, 0.5}});
            ASSERT_TRUE(cell);
            // Corners on the diagonal go to the start triangle.
            EXPECT_EQ(cell->elements, (std::array<index_t, 4>{{0, 0, 0, 1}}));
            const std::array<Point3D, 4> expected{Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}},
                                                  Point3D{{1., 1., 0.}}, Point3D{{0., 1., 0.}}};
            for (index_t k = 0; k < 4; k++)
            {
                // The corners are mapped back to positions that coincide with the square's
                // vertices.
                EXPECT_TRUE(cell->points[k].inexact_equal(expected[k])) << cell->points[k].string();
            }
            // Both triangles are visited once.
            EXPECT_EQ(cell->visited.size(), 2u);
            // The stored charts are only read.
            EXPECT_EQ(surface.attributes.corner_parameters->value(1)[0], (Point2D{{5., -3.}}));

            // A singular neighbour touching the cell: no cell, even though
            // the start triangle alone holds three corners.
            surface.attributes.singularities->set_value(1, true);
            EXPECT_FALSE(surface.locate(Point2D{{0.5, 0.5}}));
            // A cell whose box the neighbour does not touch is not affected,
            // but misses corners.
            EXPECT_FALSE(surface.locate(Point2D{{1.5, -0.5}}));
        }

        TEST(CellSearch, corners_within_the_tolerance_count)
        {
            // Gaps of 0.005 and 0.02 fall on either side of the search's corner tolerance.
            for (const double far_x : {0.995, 0.98})
            {
                SCOPED_TRACE(far_x);
                TwoTriangles surface;
                // A square shrunk on its far side: corners (1, 0) and (1, 1)
                // of the cell centred at (0.5, 0.5) are 1 - far_x away.
                surface.attributes.corner_parameters->set_value(
                    0, {{Point2D{{0., 0.}}, Point2D{{far_x, 0.}}, Point2D{{far_x, 1.}}}});
                surface.attributes.corner_parameters->set_value(
                    1, {{Point2D{{0., 0.}}, Point2D{{far_x, 1.}}, Point2D{{0., 1.}}}});
                const auto cell = surface.locate(Point2D{{0.5, 0.5}});
                // Only the 0.005 gap is accepted; the 0.02 gap leaves corners unfound.
                ASSERT_EQ(cell.has_value(), far_x > 0.99);
                if (cell)
                {
                    // Corners (0,0), (1,0) and (1,1) are found in triangle 0, and corner (0,1)
                    // only in triangle 1.
                    EXPECT_EQ(cell->elements, (std::array<index_t, 4>{{0, 0, 0, 1}}));
                    // Extrapolated beyond the triangle's edge.
                    EXPECT_NEAR(cell->points[1].value(0), 1. / far_x, 1e-12);
                }
            }
        }

        TEST(CellSearch, edge_reached_twice_keeps_its_last_chart)
        {
            // Two edges joining the same two vertices: from edge 0, edge 1 is
            // reached across both vertices, and the second re-expression
            // ([0.75, 1.25]) replaces the first ([-0.25, 0.25]) for both of
            // its queue entries, so corner 0 (at 0) is never found.
            auto mesh = EdgedCurve<3>::create();
            // Edge 0 runs from vertex 0 to vertex 1 and edge 1 from vertex 1 to vertex 0, so the
            // edges share both vertices.
            auto builder = EdgedCurveBuilder<3>::create(*mesh);
            builder->create_point(Point3D{{0., 0., 0.}});
            builder->create_point(Point3D{{1., 0., 0.}});
            builder->create_edge(0, 1);
            builder->create_edge(1, 0);
            detail::ComponentAttributes<1> attributes;
            attributes.corner_parameters =
                mesh->edge_attribute_manager()
                    .find_or_create_attribute<VariableAttribute, detail::CornerParameters<1>>(
                        "corners", {}, {true, false});
            attributes.singularities =
                mesh->edge_attribute_manager().find_or_create_attribute<VariableAttribute, bool>(
                    "flags", false, {true, false});
            // Edge 1's chart is stored at an unrelated offset of 7.
            attributes.corner_parameters->set_value(0, {{Point1D{{0.25}}, Point1D{{0.75}}}});
            attributes.corner_parameters->set_value(1, {{Point1D{{7.}}, Point1D{{7.5}}}});
            const auto singular = detail::singular_elements(*mesh, attributes);
            // With edge 0 on [0.25, 0.75], the cell around 0.5 needs the corner at 0, which is
            // never found.
            EXPECT_FALSE(detail::locate_edge_cell(*mesh, attributes, singular, Point1D{{0.5}}, 0));
            // With edge 0 on [0, 0.5], edge 1 ends on [0.5, 1] and holds
            // corner 1 at its vertex 0; it is queued twice.
            attributes.corner_parameters->set_value(0, {{Point1D{{0.}}, Point1D{{0.5}}}});
            const auto cell =
                detail::locate_edge_cell(*mesh, attributes, singular, Point1D{{0.5}}, 0);
            ASSERT_TRUE(cell);
            // Corner 0 comes from edge 0, corner 1 from edge 1.
            EXPECT_EQ(cell->elements, (std::array<index_t, 2>{{0, 1}}));
            // Three visits: edge 0, then edge 1 queued once per shared vertex.
            EXPECT_EQ(cell->visited.size(), 3u);
            EXPECT_TRUE(cell->points[1].inexact_equal(Point3D{{0., 0., 0.}}))
                << cell->points[1].string();
        }

        TEST(IntegerBoundingBox, floors_and_ceilings)
        {
            // Minimum corners are floored and maximum corners ceiled: x spans 0.2..2 to give [0,
            // 2], and y spans -1.5..1 to give [-2, 1].
            const auto box = detail::integer_bounding_box<2>(
                {{Point2D{{0.2, -1.5}}, Point2D{{2., 0.3}}, Point2D{{1.1, 1.}}}});
            EXPECT_EQ(box.min(), (Point2D{{0., -2.}}));
            EXPECT_EQ(box.max(), (Point2D{{2., 1.}}));
            // Equal points give a box with no extent.
            const auto flat = detail::integer_bounding_box<1>({{Point1D{{3.}}, Point1D{{3.}}}});
            EXPECT_EQ(flat.min(), flat.max());
        }

        TEST(ParameterToPoint, extrapolates_and_falls_back_on_the_barycenter)
        {
            const Segment3D segment{Point3D{{0., 0., 0.}}, Point3D{{2., 0., 0.}}};
            // Parameter 4.5 in chart [4, 5] has barycentric weights 0.5 and 0.5, which map to the
            // segment midpoint (1, 0, 0).
            EXPECT_TRUE(detail::parameter_to_point(Point1D{{4.5}}, {{Point1D{{4.}}, Point1D{{5.}}}},
                                                   segment)
                            .inexact_equal(Point3D{{1., 0., 0.}}));
            // Parameter 5.01 has weights -0.01 and 1.01, which extrapolate to x = 2.02.
            EXPECT_TRUE(detail::parameter_to_point(Point1D{{5.01}},
                                                   {{Point1D{{4.}}, Point1D{{5.}}}}, segment)
                            .inexact_equal(Point3D{{2.02, 0., 0.}}));
            // A zero-length chart has no barycentric coordinates.
            EXPECT_TRUE(
                detail::parameter_to_point(Point1D{{4.}}, {{Point1D{{4.}}, Point1D{{4.}}}}, segment)
                    .inexact_equal(Point3D{{1., 0., 0.}}));
        }

        /// Rigid motion of parameter space: rotation by `angle` in the plane
        /// of axes 0 and 1, then a whole shift.
        template <index_t dimension>
        Point<dimension> move(const Point<dimension>& point, double angle)
        {
            // Rotates axes 0 and 1 by `angle`, then shifts axis i by 3 - i: (3, 2) in 2D and (3,
            // 2, 1) in 3D.
            auto moved = point;
            moved.set_value(0, std::cos(angle) * point.value(0) - std::sin(angle) * point.value(1));
            moved.set_value(1, std::sin(angle) * point.value(0) + std::cos(angle) * point.value(1));
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                moved.set_value(axis, moved.value(axis) + 3. - axis);
            }
            return moved;
        }

        TEST(AlignNeighbourParameters, one_dimension)
        {
            // Current edge 0 -> 1 in its chart; the neighbour shares vertex 1
            // and continues with length 2, stored in a chart of its own.
            const detail::CornerParameters<1> current{{Point1D{{0.}}, Point1D{{1.}}}};
            // Stored [5, 7] joined at its vertex 0 to current vertex 1 (parameter 1): translated
            // so that 5 → 1, hence 7 → 3.
            const auto forward =
                detail::align_neighbour_parameters(current, 1, {{Point1D{{5.}}, Point1D{{7.}}}}, 0);
            EXPECT_DOUBLE_EQ(forward[0].value(0), 1.);
            EXPECT_DOUBLE_EQ(forward[1].value(0), 3.);
            // Shared at the neighbour's end 1, reversed chart: the same.
            const auto reversed = detail::align_neighbour_parameters(
                current, 1, {{Point1D{{-7.}}, Point1D{{-5.}}}}, 1);
            EXPECT_DOUBLE_EQ(reversed[1].value(0), 1.);
            EXPECT_DOUBLE_EQ(reversed[0].value(0), 3.);
            // Shared at the current vertex 0: the neighbour goes below 0.
            const auto backward =
                detail::align_neighbour_parameters(current, 0, {{Point1D{{5.}}, Point1D{{7.}}}}, 0);
            EXPECT_DOUBLE_EQ(backward[1].value(0), -2.);
            // A zero-length neighbour chart gives no direction to align, and throws.
            EXPECT_THROW(
                detail::align_neighbour_parameters(current, 1, {{Point1D{{5.}}, Point1D{{5.}}}}, 0),
                QuenmarException);
        }

        TEST(AlignNeighbourParameters, two_dimensions)
        {
            // Unit right triangle in its own chart.
            const detail::CornerParameters<2> current{
                {Point2D{{0., 0.}}, Point2D{{1., 0.}}, Point2D{{0., 1.}}}};
            // The neighbour across current edge 0 (0 -> 1) in the current
            // chart; its edge m = 0 runs from its vertex 0 = current vertex 1
            // to its vertex 1 = current vertex 0.
            const detail::CornerParameters<2> truth{
                {Point2D{{1., 0.}}, Point2D{{0., 0.}}, Point2D{{0.5, -1.}}}};
            // Angles other than quarter turns check that the alignment undoes any rotation, not
            // just quarter turns.
            for (const double angle : {0., 0.7, 3.14159265358979323846 / 2., 4.})
            {
                SCOPED_TRACE(angle);
                detail::CornerParameters<2> stored;
                for (index_t v = 0; v < 3; v++)
                {
                    // The stored chart is the truth after a rigid rotation plus an integer shift.
                    stored[v] = move(truth[v], angle);
                }
                // The current edge 0 is matched to the neighbour's edge m = 0.
                const auto aligned = detail::align_neighbour_parameters(current, 0, stored, 0);
                for (index_t v = 0; v < 3; v++)
                {
                    EXPECT_TRUE(aligned[v].inexact_equal(truth[v])) << aligned[v].string();
                }
            }
        }

        TEST(AlignNeighbourParameters, three_dimensions)
        {
            // Unit tetrahedron: vertex 3 lies at z = 1, above the facet z = 0.
            const detail::CornerParameters<3> current{{Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}},
                                                       Point3D{{0., 1., 0.}},
                                                       Point3D{{0., 0., 1.}}}};
            // Neighbour across the facet (0, 2, 1) of the current one, far
            // vertex below it; its local order differs from the current one.
            const detail::CornerParameters<3> truth{{Point3D{{0., 1., 0.}},
                                                     Point3D{{0.3, 0.3, -0.8}},
                                                     Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}}}};
            // Current vertices 0, 2, 1 at (0,0,0), (0,1,0), (1,0,0) pair in order with neighbour
            // vertices 2, 0, 3, which truth places at those same points.
            const std::array<local_index_t, 3> current_vertices{{0, 2, 1}};
            const std::array<local_index_t, 3> neighbour_vertices{{2, 0, 3}};
            for (const double angle : {0., 0.7, 2.5})
            {
                SCOPED_TRACE(angle);
                detail::CornerParameters<3> stored;
                for (index_t v = 0; v < 4; v++)
                {
                    stored[v] = move(truth[v], angle);
                }
                // Must recover truth exactly, including the far vertex 1 at z = -0.8 on the
                // opposite side of the shared facet.
                const auto aligned = detail::align_neighbour_parameters(
                    current, current_vertices, stored, neighbour_vertices, 1);
                for (index_t v = 0; v < 4; v++)
                {
                    EXPECT_TRUE(aligned[v].inexact_equal(truth[v])) << aligned[v].string();
                }
            }
            // A flat shared facet in the neighbour's chart cannot be aligned.
            detail::CornerParameters<3> flat = truth;
            // Neighbour vertices 2, 0, 3 become (0,0,0), (0,1,0), (0,2,0), which are collinear, so
            // the shared facet has no normal.
            flat[3] = Point3D{{0., 2., 0.}};
            EXPECT_THROW(detail::align_neighbour_parameters(current, current_vertices, flat,
                                                            neighbour_vertices, 1),
                         QuenmarException);
        }

        TEST(LocalBasis, orthonormal_on_the_edge_or_facet)
        {
            // The first vector runs from vertex 0 (1,1) to vertex 1 (4,5), that is (3,4) / 5 =
            // (0.6, 0.8); the second is orthogonal to it.
            const auto basis2 = detail::local_basis(
                {{Point2D{{1., 1.}}, Point2D{{4., 5.}}, Point2D{{0., 0.}}}}, 0, 1);
            EXPECT_DOUBLE_EQ(basis2[0].value(0), 0.6);
            EXPECT_DOUBLE_EQ(basis2[0].value(1), 0.8);
            EXPECT_NEAR(basis2[0].dot(basis2[1]), 0., 1e-15);
            // The edge from vertex 0 to 1 along x gives x; vertex 2 in the xy plane gives y; the
            // third vector is z. The fourth point does not affect these three vectors.
            const auto basis3 = detail::local_basis(
                {{Point3D{{0., 0., 0.}}, Point3D{{2., 0., 0.}}, Point3D{{1., 3., 0.}}, Point3D{}}},
                0, 1, 2);
            EXPECT_TRUE(basis3[0].inexact_equal(Vector3D{{1., 0., 0.}}));
            EXPECT_TRUE(basis3[1].inexact_equal(Vector3D{{0., 1., 0.}}));
            EXPECT_TRUE(basis3[2].inexact_equal(Vector3D{{0., 0., 1.}}));
        }

        /// The verdict NearChart must give, from the platform's barycentric
        /// coordinates and distance: inside the chart grown by
        /// barycentric_tolerance of itself and by chart_tolerance cells.
        bool in_grown_chart(const Point3D& point, const detail::CornerParameters<3>& corners)
        {
            // Reference verdict built from platform calls, independent of NearChart's own
            // implementation.
            std::array<double, 4> lambdas;
            try
            {
                lambdas = tetrahedron_barycentric_coordinates(point, Tetrahedron{corners});
            }
            catch (const QuenmarException&)
            {
                // Degenerate charts have no barycentric coordinates, so they hold no point.
                return false;
            }
            return *std::min_element(lambdas.begin(), lambdas.end()) >=
                       -detail::barycentric_tolerance &&
                   detail::parameter_distance(point, corners) <= detail::chart_tolerance;
        }

        // Compares NearChart::contains with the reference verdict on points pushed past each facet
        // and vertex by amounts straddling both tolerances, and on random points, for well-shaped,
        // scaled, inverted and degenerate charts.
        TEST(NearChart, holds_the_chart_grown_relative_to_it_and_capped_in_cells)
        {
            using Corners = detail::CornerParameters<3>;
            struct Case
            {
                const char* name;
                Corners corners;
            };
            const Corners unit{{Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}}, Point3D{{0., 1., 0.}},
                                Point3D{{0., 0., 1.}}}};
            // Empty corner lists are filled in the loop below.
            std::vector<Case> cases{
                {"unit", unit},
                {"inverted", {{unit[0], unit[2], unit[1], unit[3]}}},
                {"moved", {}},
                {"large", {}},
                {"tiny", {}},
                {"sliver", {{unit[0], unit[1], unit[2], Point3D{{0.5, 0.5, 1e-4}}}}},
                // No barycentric coordinates: holds nothing.
                {"flat", {{unit[0], unit[1], unit[2], Point3D{{1., 1., 0.}}}}},
                {"point", {{unit[0], unit[0], unit[0], unit[0]}}}};
            for (index_t v = 0; v < 4; v++)
            {
                // Rigidly moved: the rotation and shift of `move`, then a further translation.
                cases[2].corners[v] = move(unit[v], 0.7) + Point3D{{17., -21., 9.}};
                // Nine cells on a side, so the cell cap binds before the relative tolerance.
                cases[3].corners[v] = unit[v] * 9.;
                // A fiftieth of a cell, so the relative tolerance binds first.
                cases[4].corners[v] = unit[v] * 0.02;
            }
            // Fixed seed, so the sampled points are the same on every run.
            std::mt19937 random{7};
            for (const auto& test_case : cases)
            {
                SCOPED_TRACE(test_case.name);
                const auto& corners = test_case.corners;
                const detail::NearChart<3> chart{corners};
                std::vector<Point3D> points;
                const auto centroid = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25;
                for (index_t v = 0; v < 4; v++)
                {
                    // Pushed away from every facet centre and vertex, across
                    // both tolerances: in cells, and in heights of the chart
                    // (the facet centre is one third of a height from the
                    // centroid, measured from the opposite vertex).
                    const auto facet_centre = (centroid * 4. - corners[v]) * (1. / 3.);
                    // From a vertex to the opposite facet centre, pointing outward through that
                    // facet.
                    const Vector3D from_vertex{corners[v], facet_centre};
                    // From the centroid outward past the vertex.
                    const Vector3D from_centroid{centroid, corners[v]};
                    for (const auto& [anchor, away] : {std::make_pair(facet_centre, from_vertex),
                                                       std::make_pair(corners[v], from_centroid)})
                    {
                        const double length = away.length();
                        // The "point" case has zero-length directions; the negated test also skips
                        // NaN.
                        if (!(length > 0.))
                        {
                            continue;
                        }
                        const auto unit_away = away * (1. / length);
                        // Absolute offsets in cells, just below, at and just above 0.01.
                        for (const double offset : {0., 0.005, 0.0099, 0.01 - 1e-12, 0.01,
                                                    0.01 + 1e-9, 0.0101, 0.02, 0.5})
                        {
                            points.push_back(anchor + Point3D{unit_away.values()} * offset);
                        }
                        for (const double fraction : {0.5, 1. - 1e-6, 1. + 1e-6, 2.})
                        {
                            // Offsets of 0.5, 1 ± 1e-6 and 2 times barycentric_tolerance relative
                            // to the chart's own size.
                            const double offset = fraction * detail::barycentric_tolerance * length;
                            points.push_back(anchor + Point3D{unit_away.values()} * offset);
                        }
                    }
                }
                // Anywhere in the chart's box, grown by 1.5.
                const auto box = detail::integer_bounding_box<3>(corners);
                // 3000 random points in the chart's integer box, grown by 1.5 on each side.
                for (index_t p = 0; p < 3000; p++)
                {
                    Point3D point;
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        std::uniform_real_distribution<double> coordinate{
                            box.min().value(axis) - 1.5, box.max().value(axis) + 1.5};
                        point.set_value(axis, coordinate(random));
                    }
                    points.push_back(point);
                }
                index_t nb_held{0};
                for (const auto& point : points)
                {
                    const bool held = in_grown_chart(point, corners);
                    // ASSERT stops this case at the first disagreement and prints the point.
                    ASSERT_EQ(chart.contains(point), held) << point.string();
                    nb_held += held ? 1 : 0;
                }
                // The "flat" and "point" cases must hold no point; every other chart must hold at
                // least one.
                const bool degenerate =
                    std::string{test_case.name} == "flat" || std::string{test_case.name} == "point";
                EXPECT_EQ(nb_held > 0, !degenerate);
            }
        }

        TEST(NearChart, both_tolerances_bind)
        {
            // Beyond the facet z = 0, 0.005 cells out: within the cell
            // tolerance, but a tenth of the height of a chart 0.05 high.
            const auto chart_of = [](double scale)
            {
                // Unit tetrahedron scaled by `scale`; the facet z = 0 is opposite the vertex at
                // height `scale`.
                return detail::NearChart<3>{{{Point3D{{0., 0., 0.}}, Point3D{{scale, 0., 0.}},
                                              Point3D{{0., scale, 0.}}, Point3D{{0., 0., scale}}}}};
            };
            const auto below = [](double scale, double depth) {
                // A point under the facet centre region at (0.25, 0.25) scaled, `depth` below z =
                // 0. Its barycentric coordinate for the top vertex is -depth / scale.
                return Point3D{{0.25 * scale, 0.25 * scale, -depth}};
            };
            // depth 0.005 is within 0.01 cells, and its coordinate -0.005 is accepted.
            EXPECT_TRUE(chart_of(1.).contains(below(1., 0.005)));
            // The same 0.005 is -0.1 of a chart 0.05 high, so the relative limit rejects it.
            EXPECT_FALSE(chart_of(0.05).contains(below(0.05, 0.005)));
            // A large chart: far within its relative tolerance, yet more
            // than 0.01 cells out.
            EXPECT_FALSE(chart_of(100.).contains(below(100., 0.02)));
            EXPECT_TRUE(chart_of(100.).contains(below(100., 0.009)));
        }
    }  // namespace
}  // namespace orvel
