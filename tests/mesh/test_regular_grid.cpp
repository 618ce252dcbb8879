/*
 * Tests RegularGrid, an axis-aligned grid given by an origin, a cell count and a cell length per
 * axis, in 2D and 3D over a few fixed cases. Vertex ids are checked against an independent
 * x-fastest numbering, and vertex positions against origin plus index times length. Cell lookup is
 * checked for points inside, on faces, a hair outside and far outside. Per-cell shape functions
 * must sum to one and reproduce linear functions. RegularGridScalarFunction must keep one double
 * per vertex in a named attribute shared by its handles, and construction must refuse sizes that
 * are zero, not finite or too large.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/regular_grid_scalar_function.h"

namespace
{
    using namespace orvel;

    // Bound for sums of shape functions and, scaled by the size, for cell sizes. Interpolated
    // values use a looser 1e-9.
    constexpr double tolerance = 1e-12;

    // One grid to build: the lowest corner, the cells per axis and the cell length per axis.
    template <index_t d>
    struct GridCase
    {
        std::string name;
        Point<d> origin;
        std::array<index_t, d> cells;
        std::array<double, d> lengths;
    };

    template <index_t d>
    std::vector<GridCase<d>> grid_cases();

    template <>
    std::vector<GridCase<2>> grid_cases<2>()
    {
        // Covers a unit grid, unequal lengths with a shifted origin, a grid of one cell, and
        // lengths six orders of magnitude apart. Single-grid tests use index 1, the shifted
        // anisotropic case, or index 0, the unit grid.
        return {
            {"unit 3x3 cells", Point<2>{{0., 0.}}, {3, 3}, {1., 1.}},
            {"anisotropic shifted", Point<2>{{-2.5, 10.}}, {4, 2}, {0.5, 3.}},
            {"single cell", Point<2>{{1., 1.}}, {1, 1}, {2., 2.}},
            {"thin strip", Point<2>{{0., 0.}}, {7, 1}, {1e-3, 1e3}},
        };
    }

    template <>
    std::vector<GridCase<3>> grid_cases<3>()
    {
        // The fourth case moves the origin far from zero, so positions add large and small terms.
        return {
            {"unit 2x2x2 cells", Point<3>{{0., 0., 0.}}, {2, 2, 2}, {1., 1., 1.}},
            {"anisotropic shifted", Point<3>{{-1., 5., 0.25}}, {3, 4, 2}, {1., 2., 0.5}},
            {"single cell", Point<3>{{0., 0., 0.}}, {1, 1, 1}, {3., 1., 2.}},
            {"large coordinates", Point<3>{{1e6, -1e6, 1e5}}, {2, 3, 1}, {10., 20., 30.}},
        };
    }

    /// Independent reference: the id of per-axis indices, x fastest.
    template <index_t d>
    index_t reference_id(const std::array<index_t, d>& indices, const std::array<index_t, d>& cells)
    {
        // Each axis has cells + 1 vertices, so the stride grows by that count. For cells {3, 3},
        // indices {1, 2} give 1 + 2 × 4 = 9.
        index_t id{0};
        index_t stride{1};
        for (index_t a = 0; a < d; a++)
        {
            id += indices[a] * stride;
            stride *= cells[a] + 1;
        }
        return id;
    }

    // Point at a fractional number of cells from the origin along each axis. In the 2D anisotropic
    // case, units {1.5, 0} give (-2.5 + 0.75, 10) = (-1.75, 10).
    template <index_t d>
    Point<d> point_at(const GridCase<d>& grid_case, const std::array<double, d>& cell_units)
    {
        Point<d> result;
        for (local_index_t a = 0; a < d; a++)
        {
            result.set_value(a, grid_case.origin.value(a) + cell_units[a] * grid_case.lengths[a]);
        }
        return result;
    }

    template <typename T>
    class RegularGridTest : public ::testing::Test
    {
    };

    // Wraps the dimension as a type, since typed tests take only types.
    template <index_t d>
    struct Dimension
    {
        static constexpr index_t value = d;
    };
    using Dimensions = ::testing::Types<Dimension<2>, Dimension<3>>;
    TYPED_TEST_SUITE(RegularGridTest, Dimensions);

    TYPED_TEST(RegularGridTest, counts_sizes_and_positions)
    {
        constexpr index_t d = TypeParam::value;
        for (const auto& grid_case : grid_cases<d>())
        {
            SCOPED_TRACE(grid_case.name);
            const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
            // Expected totals from the case. Vertices are the product of cells + 1, cells the
            // product of cells, and interior vertices the product of cells − 1, so border vertices
            // are the difference: for cells {4, 2}, 15 − 3 = 12, and a single cell has all its
            // vertices on the border.
            index_t nb_vertices{1};
            index_t nb_cells{1};
            index_t nb_interior{1};
            double size{1.};
            for (local_index_t a = 0; a < d; a++)
            {
                EXPECT_EQ(grid.nb_cells_in_direction(a), grid_case.cells[a]);
                EXPECT_EQ(grid.nb_vertices_in_direction(a), grid_case.cells[a] + 1);
                EXPECT_EQ(grid.cell_length_in_direction(a), grid_case.lengths[a]);
                nb_vertices *= grid_case.cells[a] + 1;
                nb_cells *= grid_case.cells[a];
                nb_interior *= grid_case.cells[a] - 1;
                size *= grid_case.lengths[a];
            }
            EXPECT_EQ(grid.origin(), grid_case.origin);
            EXPECT_EQ(grid.nb_vertices(), nb_vertices);
            EXPECT_EQ(grid.nb_grid_vertices(), nb_vertices);
            EXPECT_EQ(grid.nb_cells(), nb_cells);
            // The cell size is a product of doubles, so it is compared within a relative
            // tolerance.
            EXPECT_NEAR(grid.cell_size(), size, tolerance * size);
            EXPECT_EQ(grid.nb_vertices_on_borders(), nb_vertices - nb_interior);
            // The vertex attribute manager is sized to the vertex count from construction.
            EXPECT_EQ(grid.vertex_attribute_manager().nb_elements(), nb_vertices);
        }
    }

    TYPED_TEST(RegularGridTest, vertex_ids_and_indices_are_inverse_x_fastest)
    {
        constexpr index_t d = TypeParam::value;
        for (const auto& grid_case : grid_cases<d>())
        {
            SCOPED_TRACE(grid_case.name);
            const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
            index_t nb_on_border{0};
            // Walks every vertex id. Converting to per-axis indices and back must return the id.
            // The indices must match the reference numbering and stay below the vertex count on
            // each axis, and the border flag and position must agree with the grid.
            for (index_t v = 0; v < grid.nb_vertices(); v++)
            {
                const auto indices = grid.vertex_indices(v);
                ASSERT_EQ(grid.vertex_index(indices), v);
                ASSERT_EQ(reference_id<d>(indices, grid_case.cells), v);
                bool on_border{false};
                std::array<double, d> units;
                for (local_index_t a = 0; a < d; a++)
                {
                    ASSERT_LT(indices[a], grid.nb_vertices_in_direction(a));
                    // A vertex is on the border when any of its indices is 0 or equals the cell
                    // count along that axis.
                    on_border = on_border || indices[a] == 0 || indices[a] == grid_case.cells[a];
                    units[a] = indices[a];
                }
                EXPECT_EQ(grid.is_vertex_on_border(v), on_border);
                nb_on_border += on_border;
                const auto expected = point_at<d>(grid_case, units);
                // Positions are compared inexactly, because origin plus index times length may
                // round differently from the grid's own computation. grid_point and point must
                // agree exactly.
                EXPECT_TRUE(grid.point(v).inexact_equal(expected)) << grid.point(v).string();
                EXPECT_EQ(grid.grid_point(indices), grid.point(v));
            }
            EXPECT_EQ(nb_on_border, grid.nb_vertices_on_borders());
        }
    }

    TYPED_TEST(RegularGridTest, cell_vertices_follow_the_bits_of_the_local_index)
    {
        constexpr index_t d = TypeParam::value;
        // In 2D this case has cells {4, 2}, so the cell checked below is the last one, {3, 1}.
        const auto grid_case = grid_cases<d>()[1];
        const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
        typename Grid<d>::CellIndices cell;
        for (local_index_t a = 0; a < d; a++)
        {
            cell[a] = grid_case.cells[a] - 1;
        }
        for (local_index_t j = 0; j < Grid<d>::nb_cell_vertices; j++)
        {
            const auto indices = grid.cell_vertex_indices(cell, j);
            for (local_index_t a = 0; a < d; a++)
            {
                // Bit a of the local index j adds 1 along axis a. In 2D, j = 3 gives indices {4,
                // 2} for cell {3, 1}, and j = 1 gives {4, 1}.
                EXPECT_EQ(indices[a], cell[a] + ((j >> a) & 1)) << int{j};
            }
            EXPECT_EQ(grid.cell_vertex_index(cell, j), grid.vertex_index(indices));
        }
    }

    TYPED_TEST(RegularGridTest, cells_around_points)
    {
        constexpr index_t d = TypeParam::value;
        using Cells = std::vector<std::array<index_t, d>>;
        // Units count cells from the origin of the anisotropic case, so 1.0 on an axis lies on the
        // face between cells 0 and 1.
        const auto grid_case = grid_cases<d>()[1];
        const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
        std::array<double, d> last_corner;
        std::array<index_t, d> last_cell;
        for (local_index_t a = 0; a < d; a++)
        {
            last_corner[a] = grid_case.cells[a];
            last_cell[a] = grid_case.cells[a] - 1;
        }
        auto with = [](std::array<double, d> units, local_index_t axis, double value)
        {
            units[axis] = value;
            return units;
        };
        std::array<double, d> inside;
        inside.fill(0.5);
        std::array<double, d> zero;
        zero.fill(0.);
        std::array<index_t, d> zero_cell;
        zero_cell.fill(0);
        auto shifted = [](std::array<index_t, d> cell, local_index_t axis, index_t value)
        {
            cell[axis] = value;
            return cell;
        };
        // Every interior vertex belongs to 2^d cells, lowest first, in bit order.
        std::array<double, d> vertex;
        vertex.fill(1.);
        Cells around_vertex;
        // For the vertex at 1 cell along every axis, cell j has index (j >> a) & 1 on axis a, the
        // same bit order as local vertex indices: in 2D {0,0}, {1,0}, {0,1}, {1,1}.
        for (local_index_t j = 0; j < Grid<d>::nb_cell_vertices; j++)
        {
            std::array<index_t, d> cell;
            for (local_index_t a = 0; a < d; a++)
            {
                cell[a] = (j >> a) & 1;
            }
            around_vertex.push_back(cell);
        }
        const double tiny = 1e-9;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        struct Case
        {
            std::string name;
            std::array<double, d> units;
            Cells expected;
        };
        // A point within 1e-9 cells of a face or border still finds both neighbours or the border
        // cell. 0.01 cells outside finds none, as do NaN and infinite coordinates. The highest
        // corner falls in the last cell only.
        const std::vector<Case> cases{
            {"inside one cell", inside, {zero_cell}},
            {"lowest grid corner", zero, {zero_cell}},
            {"highest grid corner", last_corner, {last_cell}},
            {"interior vertex", vertex, around_vertex},
            {"on a face between cells along axis 0", with(inside, 0, 1.),
                {zero_cell, shifted(zero_cell, 0, 1)}},
            {"a hair off a face", with(inside, 0, 1. + tiny),
                {zero_cell, shifted(zero_cell, 0, 1)}},
            {"a hair outside the lowest border", with(inside, 0, -tiny), {zero_cell}},
            {"a hair outside the highest border", with(inside, d - 1, last_corner[d - 1] + tiny),
                {shifted(zero_cell, d - 1, last_cell[d - 1])}},
            {"outside below", with(inside, 0, -0.01), {}},
            {"outside above", with(inside, d - 1, last_corner[d - 1] + 0.01), {}},
            {"far outside", with(inside, 0, 1e30), {}},
            {"not a number", with(inside, 1, nan), {}},
            {"infinite", with(inside, 0, std::numeric_limits<double>::infinity()), {}},
        };
        for (const auto& test : cases)
        {
            SCOPED_TRACE(test.name);
            const auto found = grid.cells(point_at<d>(grid_case, test.units));
            // cells returns a range, which is copied into a vector so that both order and count
            // are compared.
            EXPECT_EQ(Cells(found.begin(), found.end()), test.expected);
        }
    }

    TYPED_TEST(RegularGridTest, shape_functions_sum_to_one_and_reproduce_linear_functions)
    {
        constexpr index_t d = TypeParam::value;
        // Three slopes so one array serves both dimensions; 2D uses the first two.
        const std::array<double, 3> slope{{0.7, -2.25, 3.5}};
        for (const auto& grid_case : grid_cases<d>())
        {
            SCOPED_TRACE(grid_case.name);
            const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
            // Gives 1.5 plus each slope times the distance from the origin in cells. Interpolating
            // it from the cell corners must give back the same value up to rounding.
            auto linear = [&](const Point<d>& p)
            {
                double value{1.5};
                for (local_index_t a = 0; a < d; a++)
                {
                    value +=
                        slope[a] * (p.value(a) - grid_case.origin.value(a)) / grid_case.lengths[a];
                }
                return value;
            };
            const std::array<double, 4> samples{{0., 0.3, 0.75, 1.}};
            // Sixteen samples: axis 0 takes samples[sample % 4] and axis 1 samples[(sample >> 2) %
            // 4], covering all 4 × 4 pairs, and axis 2 repeats axis 0's choice. Offsets start at
            // half the last cell index. For the unit 2D grid that is 1, so points span 1 to 2
            // cells and include faces where cells returns several cells.
            for (index_t sample = 0; sample < 16; sample++)
            {
                std::array<double, d> units;
                for (local_index_t a = 0; a < d; a++)
                {
                    const auto last = grid_case.cells[a] - 1;
                    units[a] = last * 0.5 + samples[(sample >> (a % 2 ? 2 : 0)) % 4];
                }
                const auto point = point_at<d>(grid_case, units);
                const auto cells = grid.cells(point);
                // Every sample lies inside the grid, so at least one cell must contain it, and
                // each containing cell must interpolate the same value.
                ASSERT_FALSE(cells.empty());
                for (const auto& cell : cells)
                {
                    double sum{0.};
                    double interpolated{0.};
                    for (local_index_t j = 0; j < Grid<d>::nb_cell_vertices; j++)
                    {
                        const double phi = detail::shape_function_value(grid, cell, j, point);
                        sum += phi;
                        interpolated += phi * linear(grid.point(grid.cell_vertex_index(cell, j)));
                    }
                    EXPECT_NEAR(sum, 1., tolerance);
                    EXPECT_NEAR(interpolated, linear(point), 1e-9);
                }
            }
        }
    }

    TYPED_TEST(RegularGridTest, shape_function_is_one_at_its_vertex_and_zero_at_the_others)
    {
        constexpr index_t d = TypeParam::value;
        const auto grid_case = grid_cases<d>()[1];
        const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
        typename Grid<d>::CellIndices cell;
        // Cell {1, …, 1} exists in both anisotropic cases, whose cell counts are {4, 2} and {3, 4,
        // 2}.
        cell.fill(1);
        for (local_index_t j = 0; j < Grid<d>::nb_cell_vertices; j++)
        {
            const auto at = grid.point(grid.cell_vertex_index(cell, j));
            for (local_index_t k = 0; k < Grid<d>::nb_cell_vertices; k++)
            {
                // The shape function of corner k is 1 at corner k and 0 at every other corner of
                // the cell.
                EXPECT_NEAR(
                    detail::shape_function_value(grid, cell, k, at), j == k ? 1. : 0., tolerance);
            }
        }
    }

    TYPED_TEST(RegularGridTest, construction_refuses_bad_sizes)
    {
        constexpr index_t d = TypeParam::value;
        const Point<d> origin;
        std::array<index_t, d> cells;
        cells.fill(2);
        std::array<double, d> lengths;
        lengths.fill(1.);
        struct Case
        {
            std::string name;
            std::array<index_t, d> cells;
            std::array<double, d> lengths;
            std::string message;
            Point<d> origin{};
        };
        auto cells_with = [&](local_index_t axis, index_t value)
        {
            auto result = cells;
            result[axis] = value;
            return result;
        };
        auto lengths_with = [&](local_index_t axis, double value)
        {
            auto result = lengths;
            result[axis] = value;
            return result;
        };
        auto all_lengths = [](double value)
        {
            std::array<double, d> result;
            result.fill(value);
            return result;
        };
        auto origin_with = [&](local_index_t axis, double value)
        {
            auto result = origin;
            result.set_value(axis, value);
            return result;
        };
        // All length cases change axis 1, so one message fits zero, negative, NaN and infinite
        // lengths.
        const std::string bad_length =
            "[RegularGrid] The cell length along axis 1 must be a finite positive number";
        // "too many vertices" puts 0xFFFFFFF0 cells on axis 0, giving 0xFFFFFFF1 vertices there;
        // times 3 on each other axis, the count cannot fit in 32 bits. "far end overflows" ends
        // axis 1 at 2 × 1e308, which is infinite. The cell size is 1e200 to the power d, which is
        // infinite, or 1e-200 to the power d, which rounds to 0, although each length alone is
        // valid.
        const std::vector<Case> cases{
            {"zero cells", cells_with(d - 1, 0), lengths,
                "[RegularGrid] The number of cells along axis " + std::to_string(d - 1)
                    + " must be at least one"},
            {"zero length", cells, lengths_with(1, 0.), bad_length},
            {"negative length", cells, lengths_with(1, -1.), bad_length},
            {"NaN length", cells, lengths_with(1, std::numeric_limits<double>::quiet_NaN()),
                bad_length},
            {"infinite length", cells, lengths_with(1, std::numeric_limits<double>::infinity()),
                bad_length},
            {"too many vertices", cells_with(0, 0xFFFFFFF0u), lengths,
                "[RegularGrid] Too many vertices for 32-bit vertex ids"},
            {"NaN origin", cells, lengths,
                "[RegularGrid] The origin coordinate along axis 1 must be a finite number, "
                "not nan",
                origin_with(1, std::numeric_limits<double>::quiet_NaN())},
            {"infinite origin", cells, lengths,
                "[RegularGrid] The origin coordinate along axis 0 must be a finite number, "
                "not -inf",
                origin_with(0, -std::numeric_limits<double>::infinity())},
            {"far end overflows", cells, lengths_with(1, 1e308),
                "[RegularGrid] The grid along axis 1 ends at inf, which is not a finite number"},
            {"cell size overflows", cells, all_lengths(1e200),
                "[RegularGrid] The cell size, the product of the cell lengths, must be a "
                "finite positive number, not inf"},
            {"cell size underflows", cells, all_lengths(1e-200),
                "[RegularGrid] The cell size, the product of the cell lengths, must be a "
                "finite positive number, not 0"},
        };
        for (const auto& test : cases)
        {
            SCOPED_TRACE(test.name);
            try
            {
                RegularGrid<d> grid{test.origin, test.cells, test.lengths};
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                // rfind starting at 0 matches only at position 0, so the message must begin with
                // the expected text. Anything after it is not checked.
                EXPECT_EQ(std::string{error.what()}.rfind(test.message, 0), 0u) << error.what();
            }
        }
    }

    TYPED_TEST(RegularGridTest, scalar_function_create_find_and_interpolate)
    {
        constexpr index_t d = TypeParam::value;
        const auto grid_case = grid_cases<d>()[1];
        const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
        // create adds a vertex attribute "f" with every value at 2.5.
        auto function = RegularGridScalarFunction<d>::create(grid, "f", 2.5);
        for (index_t v = 0; v < grid.nb_vertices(); v++)
        {
            EXPECT_EQ(function.value(v), 2.5);
            // A linear function of the position, recovered by interpolation below.
            function.set_value(v, grid.point(v).value(0) - 3. * grid.point(v).value(d - 1));
        }
        // find returns another handle on the same attribute, so it sees the values set through
        // function.
        auto found = RegularGridScalarFunction<d>::find(grid, "f");
        EXPECT_EQ(found.value(grid.nb_vertices() - 1), function.value(grid.nb_vertices() - 1));

        std::array<double, d> units;
        units.fill(0.4);
        // units {1.7, 0.4, …} fall in cell 1 along axis 0 and cell 0 along the others.
        // value(point) interpolates from that cell's corners and recovers x minus 3 times the last
        // coordinate. units[0] = -1 is a whole cell outside the grid, where value throws.
        units[0] = 1.7;
        const auto point = point_at<d>(grid_case, units);
        EXPECT_NEAR(found.value(point), point.value(0) - 3. * point.value(d - 1), 1e-9);
        units[0] = -1.;
        EXPECT_THROW(found.value(point_at<d>(grid_case, units)), QuenmarException);

        // Creating again under the same name resets the shared values.
        auto again = RegularGridScalarFunction<d>::create(grid, "f", -1.);
        for (index_t v = 0; v < grid.nb_vertices(); v++)
        {
            ASSERT_EQ(found.value(v), -1.);
        }
        // All three handles share one attribute: a value set through again shows through function,
        // and the grid still holds only one attribute.
        again.set_value(0, 7.);
        EXPECT_EQ(function.value(0), 7.);
        EXPECT_EQ(grid.vertex_attribute_manager().attribute_names().size(), 1u);
    }

    TYPED_TEST(RegularGridTest, scalar_function_errors)
    {
        constexpr index_t d = TypeParam::value;
        const auto grid_case = grid_cases<d>()[0];
        const RegularGrid<d> grid{grid_case.origin, grid_case.cells, grid_case.lengths};
        try
        {
            RegularGridScalarFunction<d>::find(grid, "missing");
            ADD_FAILURE() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(),
                "[RegularGridScalarFunction::find] The grid has no scalar function "
                "named 'missing'");
        }
        // Both find and create throw when the name holds an int attribute rather than a double
        // one.
        grid.vertex_attribute_manager().template find_or_create_attribute<VariableAttribute, int>(
            "ints", 0, AttributeProperties{});
        EXPECT_THROW(RegularGridScalarFunction<d>::find(grid, "ints"), QuenmarException);
        EXPECT_THROW(RegularGridScalarFunction<d>::create(grid, "ints", 0.), QuenmarException);
    }
} // namespace
