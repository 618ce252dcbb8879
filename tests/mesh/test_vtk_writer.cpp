/*
 * Tests that the VTK XML writers for hybrid solids, polygonal surfaces, point sets, edged curves
 * and regular grids write files that match the meshes they came from. Each mesh test builds a
 * small mesh with typed attributes and saves it to a temporary file. It then reopens the file
 * through VtkXml (pugixml) and checks the dataset type, counts, cell arrays, point coordinates and
 * attribute arrays against the source before removing the file. Most values come from a table of
 * doubles that any rounding in the text output would change, and most comparisons are exact. A
 * typed test repeats the grid check in two and three dimensions, and the last test checks the
 * messages given for paths that cannot be written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/polygonal_surface.h"
#include "platform/mesh/polygonal_surface_builder.h"
#include "platform/mesh/regular_grid_scalar_function.h"
#include "platform/mesh/vtk_writer.h"
#include "tests/mesh/test_vtk_io_helpers.h"

namespace orvel
{
    namespace
    {
        using test::VtkXml;

        /// Doubles that a lossy writer would change.
        const std::vector<double> tricky{
            0.1,     1. / 3., -0., 5e-324, -1e-300, 1e300, 123456789012345678.,
            2. / 3., -7.25};

        // Cycles through the nine-entry table, so any index gets a value and k and k + 9 share
        // one; for example k = 10 gives tricky[1] = 1/3.
        double tricky_value(index_t k)
        {
            return tricky[k % tricky.size()];
        }

        // Creates or finds a typed VariableAttribute under `name`, with default_value for every
        // element never set; the tests rely on these defaults reaching the file, such as the 0.1f
        // weights and the NO_ID elements.
        template <typename T>
        std::shared_ptr<VariableAttribute<T>> attribute(AttributeManager& manager,
                                                        const char* name, T default_value)
        {
            return manager.template find_or_create_attribute<VariableAttribute, T>(
                name, default_value, AttributeProperties{});
        }

        // A missing array is a null pugixml node, whose attributes and text read as empty; the
        // check here names the real cause before VtkXml::numbers reports a format mismatch and
        // returns an empty list.
        std::vector<double> numbers(const pugi::xml_node& array)
        {
            EXPECT_TRUE(array) << "missing array";
            return VtkXml::numbers(array);
        }

        /// The file's points are the mesh's, exactly, in vertex order.
        template <typename Mesh>
        void expect_points(const VtkXml& file, const Mesh& mesh)
        {
            // Takes the first DataArray under Points without a name lookup, since that section
            // holds one array.
            const auto array = file.piece().child("Points").child("DataArray");
            EXPECT_STREQ(array.attribute("NumberOfComponents").value(), "3");
            EXPECT_STREQ(array.attribute("type").value(), "Float64");
            const auto values = numbers(array);
            // ASSERT rather than EXPECT, so that the loop below never indexes past the parsed
            // values.
            ASSERT_EQ(values.size(), 3 * mesh.nb_vertices());
            for (index_t v = 0; v < mesh.nb_vertices(); v++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    // Exact equality: each coordinate must survive the trip through decimal text
                    // unchanged, including the 1/3 and 2/3 offsets.
                    ASSERT_EQ(values[3 * v + axis], mesh.point(v).value(axis))
                        << "vertex " << v << " axis " << int{axis};
                }
            }
        }

        // The index arrives as a double because numbers() parses every array as doubles; for
        // example an index of 9 gives points[27], points[28] and points[29].
        Vector3D triple(const std::vector<double>& points, double index)
        {
            const auto i = static_cast<std::size_t>(index);
            return Vector3D{{points[3 * i], points[3 * i + 1], points[3 * i + 2]}};
        }

        TEST(VtkWriter, solid_cells_follow_vtk_types_orders_and_attributes)
        {
            auto solid = HybridSolid3D::create();
            auto builder = HybridSolidBuilder3D::create(*solid);
            // A unit cube in the documented order, then a tetrahedron, both
            // shifted by awkward offsets.
            const std::vector<std::array<double, 3>> cube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                                          {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                                          {1, 1, 1}, {0, 1, 1}};
            // The -1e-17 z offset survives on the bottom corners (z = -1e-17) but vanishes on the
            // top ones, because 1 - 1e-17 rounds to 1; a writer that drops digits would print the
            // bottom value as 0.
            for (const auto& corner : cube)
            {
                builder->create_point(
                    Point3D{{corner[0] + 0.1, corner[1] + 1. / 3., corner[2] - 1e-17}});
            }
            // Vertices 8 to 11 form the tetrahedron, each shifted by 2/3 in y.
            for (const auto& corner : std::vector<std::array<double, 3>>{
                     {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, 1}})
            {
                builder->create_point(
                    Point3D{{corner[0], corner[1] + 2. / 3., corner[2]}});
            }
            // Bottom face 0-3 then top face 4-7, matching the cube order above, so connectivity is
            // expected to come out unchanged.
            builder->create_hexahedron({0, 1, 2, 3, 4, 5, 6, 7});
            builder->create_tetrahedron({8, 9, 10, 11});

            auto& vertices = solid->vertex_attribute_manager();
            auto value = attribute<double>(vertices, "value", 0.);
            auto element =
                attribute<index_t>(vertices, "mesh_element_attribute_name", NO_ID);
            auto direction = attribute<Vector3D>(vertices, "direction", {});
            // A string attribute; the PointData name list checked below does not include it.
            attribute<std::string>(vertices, "label", "not written");
            attribute<float>(vertices, "weight", 0.1f);
            // Vertex 2 gets -0. and vertex 3 the subnormal 5e-324, both of which the value checks
            // below depend on.
            for (index_t v = 0; v < solid->nb_vertices(); v++)
            {
                value->set_value(v, tricky_value(v));
                direction->set_value(v, Vector3D{{tricky_value(v), -1. * v, 0.5}});
            }
            // Only vertex 3 is set; every other vertex keeps NO_ID, which the UInt32 array is
            // expected to hold as 4294967295.
            element->set_value(3, 7);
            auto& polyhedra = solid->polyhedron_attribute_manager();
            // Polyhedron 1 is the tetrahedron; the hexahedron keeps the default 0.
            attribute<double>(polyhedra, "quality", 0.)->set_value(1, -1. / 3.);
            attribute<bool>(polyhedra, "active", false)->set_value(0, true);

            const auto path = test::io_temp_path("solid.vtu");
            save_solid_mesh_vtu(*solid, path);
            const VtkXml file{path};
            EXPECT_STREQ(file.root().attribute("type").value(), "UnstructuredGrid");
            EXPECT_STREQ(file.piece().attribute("NumberOfPoints").value(), "12");
            EXPECT_STREQ(file.piece().attribute("NumberOfCells").value(), "2");
            expect_points(file, *solid);

            // Kept in a variable because the orientation checks below map cell slots to points
            // through it.
            const auto connectivity = numbers(file.array("Cells", "connectivity"));
            const std::vector<double> expected_connectivity{0, 1, 2, 3, 4,  5,
                                                            6, 7, 8, 9, 10, 11};
            EXPECT_EQ(connectivity, expected_connectivity);
            // Offsets are cumulative cell ends: 8 after the hexahedron, then 8 + 4 = 12.
            EXPECT_EQ(numbers(file.array("Cells", "offsets")),
                      (std::vector<double>{8, 12}));
            // VTK cell type 12 is the hexahedron and 10 the tetrahedron, listed in cell order.
            EXPECT_EQ(numbers(file.array("Cells", "types")),
                      (std::vector<double>{12, 10}));
            // VTK's own orientation rules, checked on the file's points: the
            // hexahedron's bottom face turns counter-clockwise seen from its
            // top face, the tetrahedron's face (0, 1, 2) faces vertex 3.
            const auto points = numbers(file.piece().child("Points").child("DataArray"));
            // p(k) returns the point named by the k-th connectivity entry: slots 0-7 belong to the
            // hexahedron and slots 8-11 to the tetrahedron.
            const auto p = [&](index_t k) { return triple(points, connectivity[k]); };
            // Triple product: (1,0,0) x (0,1,0) = (0,0,1), dotted with p(4) - p(0), which is about
            // (0,0,1), gives 1 > 0; the tetrahedron line below gives the same numbers.
            EXPECT_GT((p(1) - p(0)).cross(p(3) - p(0)).dot(p(4) - p(0)), 0.);
            EXPECT_GT((p(9) - p(8)).cross(p(10) - p(8)).dot(p(11) - p(8)), 0.);

            // The expected order is alphabetical, whatever the creation order was, and "label" is
            // absent.
            EXPECT_EQ(
                file.array_names("PointData"),
                (std::vector<std::string>{"direction", "mesh_element_attribute_name",
                                          "value", "weight"}));
            const auto weight_array = file.array("PointData", "weight");
            EXPECT_STREQ(weight_array.attribute("type").value(), "Float32");
            const auto weights = numbers(weight_array);
            ASSERT_EQ(weights.size(), 12u);
            // The weights were never set, so each is the 0.1f default; its decimal text parsed as
            // a double need not equal 0.1f, but it must round back to the same float.
            EXPECT_EQ(static_cast<float>(weights[11]), 0.1f);
            EXPECT_STREQ(file.array("PointData", "value").attribute("type").value(),
                         "Float64");
            const auto values = numbers(file.array("PointData", "value"));
            ASSERT_EQ(values.size(), 12u);
            // The signbit check is needed because EXPECT_EQ treats -0. and 0. as equal, and vertex
            // 2 holds -0.
            for (index_t v = 0; v < 12; v++)
            {
                EXPECT_EQ(values[v], tricky_value(v)) << v;
                EXPECT_EQ(std::signbit(values[v]), std::signbit(tricky_value(v))) << v;
            }
            const auto element_array =
                file.array("PointData", "mesh_element_attribute_name");
            EXPECT_STREQ(element_array.attribute("type").value(), "UInt32");
            const auto elements = numbers(element_array);
            ASSERT_EQ(elements.size(), 12u);
            EXPECT_EQ(elements[3], 7.);
            // Vertex 4 was never set and keeps NO_ID.
            EXPECT_EQ(elements[4], 4294967295.);
            const auto direction_array = file.array("PointData", "direction");
            EXPECT_STREQ(direction_array.attribute("NumberOfComponents").value(), "3");
            const auto directions = numbers(direction_array);
            ASSERT_EQ(directions.size(), 36u);
            // Components are interleaved per vertex, so vertex 5 starts at index 15: x is
            // tricky[5] = 1e300 and y is -1 * 5.
            EXPECT_EQ(directions[3 * 5 + 0], tricky_value(5));
            EXPECT_EQ(directions[3 * 5 + 1], -5.);

            // Cell arrays are also expected in alphabetical order, with the bool attribute stored
            // as UInt8.
            EXPECT_EQ(file.array_names("CellData"),
                      (std::vector<std::string>{"active", "quality"}));
            EXPECT_STREQ(file.array("CellData", "active").attribute("type").value(),
                         "UInt8");
            // Polyhedron 0 was set to true; polyhedron 1 keeps the false default.
            EXPECT_EQ(numbers(file.array("CellData", "active")),
                      (std::vector<double>{1, 0}));
            EXPECT_EQ(numbers(file.array("CellData", "quality")),
                      (std::vector<double>{0, -1. / 3.}));
            std::remove(path.c_str());
        }

        TEST(VtkWriter, surface_polygons_get_triangle_quad_and_polygon_types)
        {
            auto surface = PolygonalSurface3D::create();
            auto builder = PolygonalSurfaceBuilder3D::create(*surface);
            // Seven points on a rising helix, so no polygon is planar and all coordinates are
            // irrational.
            for (index_t v = 0; v < 7; v++)
            {
                builder->create_point(
                    Point3D{{std::cos(v * 0.9), std::sin(v * 0.9), 0.1 * v}});
            }
            // A triangle, a quad and a pentagon, one of each VTK type the writer must choose
            // between.
            builder->create_polygon({0, 1, 2});
            builder->create_polygon({0, 2, 3, 4});
            builder->create_polygon({0, 4, 5, 6, 1});
            auto region =
                attribute<int>(surface->polygon_attribute_manager(), "region", 0);
            region->set_value(2, -4);

            const auto path = test::io_temp_path("surface.vtu");
            save_surface_mesh_vtu(*surface, path);
            const VtkXml file{path};
            EXPECT_STREQ(file.piece().attribute("NumberOfCells").value(), "3");
            expect_points(file, *surface);
            EXPECT_EQ(numbers(file.array("Cells", "connectivity")),
                      (std::vector<double>{0, 1, 2, 0, 2, 3, 4, 0, 4, 5, 6, 1}));
            // Cumulative ends: 3, then 3 + 4 = 7, then 7 + 5 = 12.
            EXPECT_EQ(numbers(file.array("Cells", "offsets")),
                      (std::vector<double>{3, 7, 12}));
            // VTK types 5 (triangle), 9 (quad) and 7 (general polygon), in polygon order.
            EXPECT_EQ(numbers(file.array("Cells", "types")),
                      (std::vector<double>{5, 9, 7}));
            // An int attribute is expected to be written as Int32, keeping the negative value of
            // polygon 2.
            EXPECT_STREQ(file.array("CellData", "region").attribute("type").value(),
                         "Int32");
            EXPECT_EQ(numbers(file.array("CellData", "region")),
                      (std::vector<double>{0, 0, -4}));
            std::remove(path.c_str());
        }

        TEST(VtkWriter, point_sets_get_one_vertex_cell_per_point)
        {
            // The loop includes an empty point set, which must still give a valid file with empty
            // arrays.
            for (const index_t nb_points : {0u, 1u, 20u})
            {
                SCOPED_TRACE(nb_points);
                auto point_set = PointSet3D::create();
                auto builder = PointSetBuilder3D::create(*point_set);
                // The comma, quotes, ampersand and angle brackets must be escaped in the XML
                // attribute for pugixml to read the name back unchanged.
                auto weight = attribute<double>(point_set->vertex_attribute_manager(),
                                                "weight, \"quoted\" & <odd>", 1.);
                for (index_t v = 0; v < nb_points; v++)
                {
                    builder->create_point(Point3D{
                        {tricky_value(v), tricky_value(v + 1), tricky_value(v + 2)}});
                    weight->set_value(v, tricky_value(v + 3));
                }
                const auto path = test::io_temp_path("points.vtp");
                save_point_set_vtp(*point_set, path);
                const VtkXml file{path};
                EXPECT_STREQ(file.root().attribute("type").value(), "PolyData");
                // One vertex cell per point and no line cells.
                EXPECT_EQ(file.piece().attribute("NumberOfVerts").as_uint(), nb_points);
                EXPECT_EQ(file.piece().attribute("NumberOfLines").as_uint(), 0u);
                expect_points(file, *point_set);
                // Point v is expected to be a vertex cell of its own: connectivity entry v, with
                // the cell ending at offset v + 1.
                std::vector<double> identity(nb_points);
                std::vector<double> ends(nb_points);
                for (index_t v = 0; v < nb_points; v++)
                {
                    identity[v] = v;
                    ends[v] = v + 1;
                }
                const auto verts = file.piece().child("Verts");
                // Searches the Verts children by their Name attribute, whatever their element
                // name.
                EXPECT_EQ(numbers(verts.find_child_by_attribute("Name", "connectivity")),
                          identity);
                EXPECT_EQ(numbers(verts.find_child_by_attribute("Name", "offsets")),
                          ends);
                const auto weights =
                    numbers(file.array("PointData", "weight, \"quoted\" & <odd>"));
                ASSERT_EQ(weights.size(), nb_points);
                for (index_t v = 0; v < nb_points; v++)
                {
                    EXPECT_EQ(weights[v], tricky_value(v + 3));
                }
                // With no polyhedron, polygon or edge attributes, no cell arrays may be written.
                EXPECT_TRUE(file.array_names("CellData").empty());
                std::remove(path.c_str());
            }
        }

        TEST(VtkWriter, curves_get_one_line_cell_per_edge_with_edge_attributes)
        {
            auto curve = EdgedCurve3D::create();
            auto builder = EdgedCurveBuilder3D::create(*curve);
            for (index_t v = 0; v < 4; v++)
            {
                // x = 1/(v + 3) gives 1/3, 1/4, 1/5 and 1/6, none exact in binary.
                builder->create_point(Point3D{{1. / (v + 3), 0., -2. * v}});
            }
            builder->create_edge(0, 1);
            // Edge (2, 1) is reversed on purpose; the connectivity check expects the order as
            // given, not sorted.
            builder->create_edge(2, 1);
            builder->create_edge(3, 0);
            auto length =
                attribute<double>(curve->edge_attribute_manager(), "length", 0.);
            for (index_t e = 0; e < 3; e++)
            {
                // Each length is set from the curve's own geometry, so the file value must match
                // it exactly.
                length->set_value(e, curve->segment(e).length());
            }
            const auto path = test::io_temp_path("curve.vtp");
            save_edged_curve_vtp(*curve, path);
            const VtkXml file{path};
            EXPECT_EQ(file.piece().attribute("NumberOfLines").as_uint(), 3u);
            EXPECT_EQ(file.piece().attribute("NumberOfVerts").as_uint(), 0u);
            expect_points(file, *curve);
            const auto lines = file.piece().child("Lines");
            EXPECT_EQ(numbers(lines.find_child_by_attribute("Name", "connectivity")),
                      (std::vector<double>{0, 1, 2, 1, 3, 0}));
            // Two vertices per line cell, so the ends are 2, 4 and 6.
            EXPECT_EQ(numbers(lines.find_child_by_attribute("Name", "offsets")),
                      (std::vector<double>{2, 4, 6}));
            const auto lengths = numbers(file.array("CellData", "length"));
            ASSERT_EQ(lengths.size(), 3u);
            EXPECT_EQ(lengths[2], curve->segment(2).length());
            std::remove(path.c_str());
        }

        // An empty fixture; TypeParam::value gives the grid dimension for each instance.
        template <typename T>
        class VtkGridWriter : public ::testing::Test
        {
        };
        using GridDimensions = ::testing::Types<std::integral_constant<index_t, 2>,
                                                std::integral_constant<index_t, 3>>;
        TYPED_TEST_SUITE(VtkGridWriter, GridDimensions);

        TYPED_TEST(VtkGridWriter, image_points_carry_every_scalar_function_in_vtk_order)
        {
            constexpr index_t d = TypeParam::value;
            // Three entries each, of which the 2D grid uses only the first two.
            const std::array<double, 3> origin{-1.5, 0.25, 2.};
            const std::array<index_t, 3> cells{3, 2, 4};
            const std::array<double, 3> lengths{0.5, 1. / 3., 2.};
            Point<d> grid_origin;
            std::array<index_t, d> grid_cells;
            std::array<double, d> grid_lengths;
            for (local_index_t axis = 0; axis < d; axis++)
            {
                grid_origin.set_value(axis, origin[axis]);
                grid_cells[axis] = cells[axis];
                grid_lengths[axis] = lengths[axis];
            }
            const RegularGrid<d> grid{grid_origin, grid_cells, grid_lengths};
            // One function per axis holding the vertex coordinate, and one
            // holding awkward values.
            const char* names[] = {"x", "y", "z"};
            // Each function object goes out of scope after its pass; the checks below still expect
            // its values in the file written from the grid alone.
            for (local_index_t axis = 0; axis < d; axis++)
            {
                auto function =
                    RegularGridScalarFunction<d>::create(grid, names[axis], 0.);
                for (index_t v = 0; v < grid.nb_vertices(); v++)
                {
                    function.set_value(v, grid.point(v).value(axis));
                }
            }
            auto awkward = RegularGridScalarFunction<d>::create(grid, "awkward", 0.);
            for (index_t v = 0; v < grid.nb_vertices(); v++)
            {
                awkward.set_value(v, tricky_value(v));
            }

            // A separate file for each dimension.
            const auto path = test::io_temp_path("grid" + std::to_string(d) + "d.vti");
            save_regular_grid_vti(grid, path);
            const VtkXml file{path};
            EXPECT_STREQ(file.root().attribute("type").value(), "ImageData");
            const auto image = file.root().child("ImageData");
            // Extents are index ranges of vertices per axis: 3 cells in x give 0 3, and a 2D grid
            // gets 0 0 in z.
            const std::string extent = d == 2 ? "0 3 0 2 0 0" : "0 3 0 2 0 4";
            EXPECT_EQ(image.attribute("WholeExtent").value(), extent);
            EXPECT_EQ(file.piece().attribute("Extent").value(), extent);
            // Parses space-separated doubles, stopping at the first token that fails.
            const auto vector_of = [](const char* text)
            {
                std::istringstream stream{text};
                std::vector<double> result;
                double value;
                while (stream >> value)
                {
                    result.push_back(value);
                }
                return result;
            };
            const auto file_origin = vector_of(image.attribute("Origin").value());
            const auto spacing = vector_of(image.attribute("Spacing").value());
            // Origin and Spacing are expected to have three entries even in 2D; only the first d
            // are compared.
            ASSERT_EQ(file_origin.size(), 3u);
            ASSERT_EQ(spacing.size(), 3u);
            for (local_index_t axis = 0; axis < d; axis++)
            {
                EXPECT_EQ(file_origin[axis], origin[axis]);
                EXPECT_EQ(spacing[axis], lengths[axis]);
            }

            // VTK places image point n at Origin + (i, j, k) * Spacing with
            // n = i + (nx + 1) * (j + (ny + 1) * k).
            const std::vector<std::string> expected_names =
                d == 2 ? std::vector<std::string>{"awkward", "x", "y"}
                       : std::vector<std::string>{"awkward", "x", "y", "z"};
            EXPECT_EQ(file.array_names("PointData"), expected_names);
            for (local_index_t axis = 0; axis < d; axis++)
            {
                const auto values = numbers(file.array("PointData", names[axis]));
                ASSERT_EQ(values.size(), grid.nb_vertices());
                // VTK x-fastest order: with 4 and 3 vertices along x and y, n = 9 gives i = 9 % 4
                // = 1, j = 9 / 4 % 3 = 2 and k = 9 / 12 = 0.
                for (index_t n = 0; n < values.size(); n++)
                {
                    const std::array<index_t, 3> ijk{
                        n % (cells[0] + 1), n / (cells[0] + 1) % (cells[1] + 1),
                        n / ((cells[0] + 1) * (cells[1] + 1))};
                    // DOUBLE_EQ because Origin + i * Spacing, computed here, may differ in the
                    // last bit from the grid's own point.
                    EXPECT_DOUBLE_EQ(values[n],
                                     file_origin[axis] + ijk[axis] * spacing[axis])
                        << "point " << n << " axis " << int{axis};
                }
            }
            // Compared exactly by index, so the file's point order must equal the grid's vertex
            // order.
            const auto values = numbers(file.array("PointData", "awkward"));
            ASSERT_EQ(values.size(), grid.nb_vertices());
            for (index_t v = 0; v < values.size(); v++)
            {
                EXPECT_EQ(values[v], tricky_value(v));
            }
            std::remove(path.c_str());
        }

        TEST(VtkWriter, unwritable_file_is_reported_with_its_name)
        {
            const auto point_set = PointSet3D::create();
            // The parent directory does not exist, so the system error text is expected after the
            // file name.
            const std::string path = "/nonexistent-directory/points.vtp";
            EXPECT_EQ(
                test::failure_message([&] { save_point_set_vtp(*point_set, path); }),
                "[save_point_set_vtp] Cannot write file \"" + path +
                    "\": No such file or directory");
            const auto solid = HybridSolid3D::create();
            // "/" is a directory, which is expected to give its own message rather than a system
            // error.
            EXPECT_EQ(test::failure_message([&] { save_solid_mesh_vtu(*solid, "/"); }),
                      "[save_solid_mesh_vtu] Cannot write file \"/\": it is a directory, not a "
                      "regular file");
        }
    }  // namespace
}  // namespace orvel
