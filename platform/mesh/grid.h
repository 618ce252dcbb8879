#pragma once

#include <absl/container/inlined_vector.h>

#include <array>
#include <memory>

#include "platform/basic/common.h"
#include "platform/geometry/point.h"
#include "platform/mesh/quenmar_mesh_export.h"

namespace orvel
{
    /// Queries of an axis-aligned regular grid of d dimensions (d = 2 or 3):
    /// n_a cells of length h_a along each axis a, starting at the origin, and
    /// n_a + 1 vertices along that axis.
    ///
    /// Numbering. Vertex (i, j[, k]) has the id i + n_x * (j + n_y * k), where
    /// n_x, n_y count VERTICES along x and y: the x index varies fastest.
    /// Cells are addressed only by their per-axis indices; cell (i, j[, k])
    /// spans vertices (i..i+1, j..j+1[, k..k+1]).
    template <index_t dimension>
    class QUENMAR_MESH_API Grid
    {
    public:
        /// Per-axis vertex indices, entry a in 0 .. nb_vertices_in_direction(a) - 1.
        using VertexIndices = std::array<index_t, dimension>;
        /// Per-axis cell indices, entry a in 0 .. nb_cells_in_direction(a) - 1.
        using CellIndices = std::array<index_t, dimension>;
        /// A point lies in at most 2^d cells (at a grid vertex).
        using CellsAroundPoint = absl::InlinedVector<CellIndices, (1u << dimension)>;

        static constexpr local_index_t nb_cell_vertices = 1u << dimension;

        virtual ~Grid();

        /// Position of vertex (0, .., 0).
        const Point<dimension>& origin() const;

        index_t nb_cells() const;
        index_t nb_cells_in_direction(local_index_t axis) const;
        /// Cells along the axis plus one.
        index_t nb_vertices_in_direction(local_index_t axis) const;
        /// Cell length along the axis, greater than zero.
        double cell_length_in_direction(local_index_t axis) const;
        /// Area (2D) or volume (3D) of one cell: the product of the cell lengths.
        double cell_size() const;

        /// Vertex count, the product of nb_vertices_in_direction over the axes.
        index_t nb_grid_vertices() const;
        /// Vertices with index 0 or n_a - 1 on at least one axis a.
        index_t nb_vertices_on_borders() const;
        /// True when the vertex has index 0 or n_a - 1 on some axis a.
        bool is_vertex_on_border(index_t vertex) const;

        /// Vertex id of per-axis indices (x fastest, see the class comment).
        /// The indices must lie in the grid; checked in debug builds only.
        virtual index_t vertex_index(const VertexIndices& indices) const;
        /// Per-axis indices of a vertex id below nb_grid_vertices(); the
        /// inverse of vertex_index.
        virtual VertexIndices vertex_indices(index_t vertex) const;

        /// Per-axis indices of local vertex j (0 .. 2^d - 1) of the cell: bit a
        /// of j adds one along axis a, so j = 0 is the cell's lowest corner
        /// and j = 2^d - 1 its highest.
        VertexIndices cell_vertex_indices(const CellIndices& cell, local_index_t vertex) const;
        /// Vertex id of local vertex j of the cell (see cell_vertex_indices).
        index_t cell_vertex_index(const CellIndices& cell, local_index_t vertex) const;

        /// Every cell that contains the point. A point on a cell border, up to
        /// a tolerance of GLOBAL_EPSILON times the cell length along each axis,
        /// belongs to all the cells that share that border (up to 2^d), and a
        /// point within that tolerance outside the grid belongs to the border
        /// cells. Order: bit a of the position in the result selects the higher
        /// of the two candidate indices along axis a, so the first cell is the
        /// one with the lowest indices on every axis. Empty when the point is
        /// outside the grid or has a non-finite coordinate.
        CellsAroundPoint cells(const Point<dimension>& query) const;

        /// Position of the vertex of these per-axis indices.
        Point<dimension> grid_point(const VertexIndices& indices) const;

    protected:
        /// Throws QuenmarException when a cell count is zero, an origin
        /// coordinate or the grid's far end along an axis is not a finite
        /// number, a cell length or the cell size is not a finite positive
        /// number, or the vertex count exceeds 32 bits.
        Grid(const Point<dimension>& origin, const std::array<index_t, dimension>& cells_number,
            const std::array<double, dimension>& cells_length);
        Grid(Grid&&) noexcept;
        Grid& operator=(Grid&&) noexcept;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    namespace detail
    {
        /// Multilinear shape function of local vertex j (numbered as in
        /// Grid::cell_vertex_indices) of the cell, at the point: the product
        /// over the axes of u_a (bit a of j set) or 1 - u_a (bit clear), where
        /// u_a is the point's coordinate relative to the cell, in cell lengths.
        /// The 2^d values sum to one and reproduce every (multi)linear function
        /// exactly; the point need not lie inside the cell (extrapolation).
        /// Exported although internal: the scalar-function library calls it.
        template <index_t dimension>
        QUENMAR_MESH_API double shape_function_value(const Grid<dimension>& grid,
            const typename Grid<dimension>::CellIndices& cell, local_index_t vertex,
            const Point<dimension>& point);
    } // namespace detail

    using Grid2D = Grid<2>;
    using Grid3D = Grid<3>;
} // namespace orvel
