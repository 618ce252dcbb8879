/*
 * Describes an axis-aligned regular grid. The constructor of Impl validates the per-axis cell
 * counts, cell lengths and origin once and stores the derived totals; Grid forwards its size
 * queries to Impl. Vertex ids, per-axis vertex indices and cell corners are converted by pure
 * arithmetic on the vertex counts per axis. Point location finds, per axis, the one or two cells
 * whose tolerance-widened span holds the point, then combines them across axes. A free function
 * gives the multilinear weight of a cell corner at a point.
 */
#include "platform/mesh/grid.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    template <index_t dimension>
    class Grid<dimension>::Impl
    {
    public:
        Impl(const Point<dimension>& origin, const std::array<index_t, dimension>& cells_number,
            const std::array<double, dimension>& cells_length)
            : origin_(origin), cells_number_(cells_number), cells_length_(cells_length)
        {
            // Counts are multiplied in 64 bits so that an overflow is seen
            // before the ids wrap around.
            std::uint64_t nb_vertices{1};
            // Cell count: the product of n_a over the axes.
            std::uint64_t nb_cells{1};
            // Interior vertices have an index strictly between 0 and n_a on every axis, which
            // gives n_a - 1 per axis. For 3 x 2 cells: 4 * 3 = 12 vertices, 2 * 1 = 2 interior and
            // 10 on the borders.
            std::uint64_t nb_interior{1};
            cell_size_ = 1.;
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                // Checked before the products below, so cells_number[axis] - 1 can never wrap
                // around.
                if (cells_number[axis] == 0)
                {
                    throw QuenmarException{"[RegularGrid] The number of cells along axis ",
                        static_cast<unsigned>(axis), " must be at least one"};
                }
                const double length = cells_length[axis];
                // Written as a negation so that NaN is rejected too.
                if (!(std::isfinite(length) && length > 0.))
                {
                    throw QuenmarException{"[RegularGrid] The cell length along axis ",
                        static_cast<unsigned>(axis), " must be a finite positive number, not ",
                        length};
                }
                if (!std::isfinite(origin.value(axis)))
                {
                    throw QuenmarException{"[RegularGrid] The origin coordinate along axis ",
                        static_cast<unsigned>(axis), " must be a finite number, not ",
                        origin.value(axis)};
                }
                // Every vertex position lies between the origin and the far end.
                const double far_end = origin.value(axis) + cells_number[axis] * length;
                // Finite inputs can still overflow: a huge count times a huge length gives
                // infinity.
                if (!std::isfinite(far_end))
                {
                    throw QuenmarException{"[RegularGrid] The grid along axis ",
                        static_cast<unsigned>(axis), " ends at ", far_end,
                        ", which is not a finite number"};
                }
                nb_cells *= cells_number[axis];
                nb_vertices *= std::uint64_t{cells_number[axis]} + 1;
                nb_interior *= std::uint64_t{cells_number[axis]} - 1;
                cell_size_ *= length;
                // Testing on every axis keeps the running product below NO_ID before the next
                // multiplication. The largest vertex id, nb_vertices - 1, then never equals NO_ID.
                if (nb_vertices >= NO_ID)
                {
                    throw QuenmarException{"[RegularGrid] Too many vertices for 32-bit vertex ids"};
                }
            }
            // Finite positive lengths can still multiply to 0 or inf.
            if (!(std::isfinite(cell_size_) && cell_size_ > 0.))
            {
                throw QuenmarException{"[RegularGrid] The cell size, the product of the cell "
                                       "lengths, must be a finite positive number, not ",
                    cell_size_};
            }
            // These narrowings fit, because the cell count and the interior count are both below
            // the vertex count, which is below NO_ID.
            nb_cells_ = static_cast<index_t>(nb_cells);
            nb_vertices_ = static_cast<index_t>(nb_vertices);
            // The border count is the total minus the interior: 12 - 2 = 10 in the 3 x 2 example.
            nb_vertices_on_borders_ = static_cast<index_t>(nb_vertices - nb_interior);
        }

        const Point<dimension>& origin() const
        {
            return origin_;
        }
        index_t nb_cells_in_direction(local_index_t axis) const
        {
            return cells_number_[axis];
        }
        index_t nb_vertices_in_direction(local_index_t axis) const
        {
            return cells_number_[axis] + 1;
        }
        double cell_length_in_direction(local_index_t axis) const
        {
            return cells_length_[axis];
        }
        double cell_size() const
        {
            return cell_size_;
        }
        index_t nb_cells() const
        {
            return nb_cells_;
        }
        index_t nb_vertices() const
        {
            return nb_vertices_;
        }
        index_t nb_vertices_on_borders() const
        {
            return nb_vertices_on_borders_;
        }

    private:
        Point<dimension> origin_;
        std::array<index_t, dimension> cells_number_;
        std::array<double, dimension> cells_length_;
        double cell_size_;
        index_t nb_cells_;
        index_t nb_vertices_;
        index_t nb_vertices_on_borders_;
    };

    template <index_t dimension>
    Grid<dimension>::Grid(const Point<dimension>& origin,
        const std::array<index_t, dimension>& cells_number,
        const std::array<double, dimension>& cells_length)
        : impl_{std::make_unique<Impl>(origin, cells_number, cells_length)}
    {
    }

    template <index_t dimension>
    Grid<dimension>::Grid(Grid&&) noexcept = default;
    template <index_t dimension>
    Grid<dimension>& Grid<dimension>::operator=(Grid&&) noexcept = default;
    template <index_t dimension>
    Grid<dimension>::~Grid() = default;

    template <index_t dimension>
    const Point<dimension>& Grid<dimension>::origin() const
    {
        return impl_->origin();
    }

    template <index_t dimension>
    index_t Grid<dimension>::nb_cells() const
    {
        return impl_->nb_cells();
    }

    template <index_t dimension>
    index_t Grid<dimension>::nb_cells_in_direction(local_index_t axis) const
    {
        return impl_->nb_cells_in_direction(axis);
    }

    template <index_t dimension>
    index_t Grid<dimension>::nb_vertices_in_direction(local_index_t axis) const
    {
        return impl_->nb_vertices_in_direction(axis);
    }

    template <index_t dimension>
    double Grid<dimension>::cell_length_in_direction(local_index_t axis) const
    {
        return impl_->cell_length_in_direction(axis);
    }

    template <index_t dimension>
    double Grid<dimension>::cell_size() const
    {
        return impl_->cell_size();
    }

    template <index_t dimension>
    index_t Grid<dimension>::nb_grid_vertices() const
    {
        return impl_->nb_vertices();
    }

    template <index_t dimension>
    index_t Grid<dimension>::nb_vertices_on_borders() const
    {
        return impl_->nb_vertices_on_borders();
    }

    template <index_t dimension>
    bool Grid<dimension>::is_vertex_on_border(index_t vertex) const
    {
        // Decodes the id into per-axis indices and returns at the first axis where the vertex sits
        // at either end.
        const auto indices = vertex_indices(vertex);
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            if (indices[axis] == 0 || indices[axis] == nb_vertices_in_direction(axis) - 1)
            {
                return true;
            }
        }
        return false;
    }

    template <index_t dimension>
    index_t Grid<dimension>::vertex_index(const VertexIndices& indices) const
    {
        // Horner form of i + n_x * (j + n_y * k).
        index_t result{0};
        // Runs over the axes from last to first; `axis-- > 0` stops after axis 0 without wrapping
        // the unsigned counter. With 3 x 2 cells (4 x 3 vertices), indices (1, 2) give 0 * 3 + 2 =
        // 2, then 2 * 4 + 1 = 9.
        for (local_index_t axis = dimension; axis-- > 0;)
        {
            assert(indices[axis] < nb_vertices_in_direction(axis));
            result = result * nb_vertices_in_direction(axis) + indices[axis];
        }
        return result;
    }

    template <index_t dimension>
    typename Grid<dimension>::VertexIndices Grid<dimension>::vertex_indices(index_t vertex) const
    {
        assert(vertex < nb_grid_vertices());
        VertexIndices result;
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            const auto count = nb_vertices_in_direction(axis);
            // Peels off the x index first, since x varies fastest. Id 9 with 4 vertices along x: 9
            // % 4 = 1 and 9 / 4 = 2; then 2 % 3 = 2, giving (1, 2).
            result[axis] = vertex % count;
            vertex /= count;
        }
        return result;
    }

    template <index_t dimension>
    typename Grid<dimension>::VertexIndices Grid<dimension>::cell_vertex_indices(
        const CellIndices& cell, local_index_t vertex) const
    {
        VertexIndices result{cell};
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            // Bit a of the local vertex adds one along axis a. In 2D, local vertex 2 (binary 10)
            // is (i, j + 1) and local vertex 3 is (i + 1, j + 1).
            result[axis] += (vertex >> axis) & 1u;
        }
        return result;
    }

    template <index_t dimension>
    index_t Grid<dimension>::cell_vertex_index(const CellIndices& cell, local_index_t vertex) const
    {
        return vertex_index(cell_vertex_indices(cell, vertex));
    }

    template <index_t dimension>
    typename Grid<dimension>::CellsAroundPoint Grid<dimension>::cells(
        const Point<dimension>& query) const
    {
        // Along each axis the point, in cell lengths from the origin, is t.
        // Cell c contains it when c - eps <= t <= c + 1 + eps: one or, near a
        // cell border, two candidates per axis.
        constexpr double tolerance = GLOBAL_EPSILON;
        std::array<std::array<index_t, 2>, dimension> candidates;
        std::array<local_index_t, dimension> nb_candidates;
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            // t is the position along this axis in cell lengths from the origin, so cell c spans c
            // to c + 1.
            const double t =
                (query.value(axis) - origin().value(axis)) / cell_length_in_direction(axis);
            const auto nb_axis_cells = nb_cells_in_direction(axis);
            // Also rejects NaN.
            if (!(t >= -tolerance && t <= nb_axis_cells + tolerance))
            {
                return {};
            }
            // Counts are at least one, so the upper bound nb_axis_cells - 1 is never negative.
            const auto clamp_to_cells = [nb_axis_cells](double index)
            { return std::min(std::max(index, 0.), static_cast<double>(nb_axis_cells - 1)); };
            // lowest is the smallest c with c + 1 + eps >= t, and highest is the largest c with c
            // - eps <= t. With 4 cells: t = 2.0 gives 1 and 2; t = 2.5 gives 2 and 2; t = 4.0
            // gives 3 and 4, clamped to 3; t = 0 gives -1 (clamped to 0) and 0.
            const double lowest = clamp_to_cells(std::ceil(t - tolerance - 1.));
            const double highest = clamp_to_cells(std::floor(t + tolerance));
            candidates[axis][0] = static_cast<index_t>(lowest);
            candidates[axis][1] = static_cast<index_t>(highest);
            // Two candidates only when the clamped ends differ; when they are equal the point lies
            // in a single cell along this axis.
            nb_candidates[axis] = highest > lowest ? 2 : 1;
        }
        CellsAroundPoint result;
        // Tries all 2^d bit patterns and keeps a pattern only if every axis whose bit is set has a
        // second candidate. The result therefore holds the product of the per-axis candidate
        // counts. For example, in 2D with two candidates on x only, patterns 0 and 1 are kept.
        for (local_index_t combination = 0; combination < nb_cell_vertices; combination++)
        {
            CellIndices cell;
            bool exists{true};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const local_index_t choice = (combination >> axis) & 1u;
                exists = exists && choice < nb_candidates[axis];
                // Slot 1 is always written above, so a rejected pattern only fills a cell that is
                // discarded.
                cell[axis] = candidates[axis][choice];
            }
            if (exists)
            {
                result.push_back(cell);
            }
        }
        return result;
    }

    template <index_t dimension>
    Point<dimension> Grid<dimension>::grid_point(const VertexIndices& indices) const
    {
        // Copies the origin and then overwrites every coordinate. The indices are not checked, so
        // indices beyond the grid extrapolate past its far end.
        Point<dimension> result{origin()};
        for (local_index_t axis = 0; axis < dimension; axis++)
        {
            result.set_value(
                axis, origin().value(axis) + indices[axis] * cell_length_in_direction(axis));
        }
        return result;
    }

    namespace detail
    {
        template <index_t dimension>
        double shape_function_value(const Grid<dimension>& grid,
            const typename Grid<dimension>::CellIndices& cell, local_index_t vertex,
            const Point<dimension>& point)
        {
            // Starts from 1 and multiplies in one factor per axis. At the centre of a 2D cell, u =
            // (0.5, 0.5), every corner gets 0.25; local vertex 1 gets u_x * (1 - u_y).
            double result{1.};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const double length = grid.cell_length_in_direction(axis);
                const double cell_start = grid.origin().value(axis) + cell[axis] * length;
                const double local = (point.value(axis) - cell_start) / length;
                result *= ((vertex >> axis) & 1u) ? local : 1. - local;
            }
            return result;
        }

        // Exported instantiations for 2D and 3D grids, so callers outside this library can link
        // against them.
        template QUENMAR_MESH_API double shape_function_value(
            const Grid<2>&, const Grid<2>::CellIndices&, local_index_t, const Point<2>&);
        template QUENMAR_MESH_API double shape_function_value(
            const Grid<3>&, const Grid<3>::CellIndices&, local_index_t, const Point<3>&);
    } // namespace detail

    // Only the 2D and 3D grids are instantiated, so other dimensions do not link.
    template class Grid<2>;
    template class Grid<3>;
} // namespace orvel
