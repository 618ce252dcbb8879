#pragma once

#include <array>
#include <memory>

#include "platform/basic/attribute_manager.h"
#include "platform/mesh/grid.h"

namespace orvel
{
    /// A regular grid as a mesh: the Grid<d> queries plus vertex positions and
    /// a vertex attribute manager whose attributes hold one element per grid
    /// vertex (scalar functions live there, see RegularGridScalarFunction).
    /// Vertex ids are those of Grid<d> (x index fastest).
    template <index_t dimension>
    class QUENMAR_MESH_API RegularGrid : public Grid<dimension>
    {
    public:
        /// A grid of cells_number[a] cells of length cells_length[a] along axis a,
        /// its lowest vertex at origin. Throws QuenmarException when a count is
        /// zero, an origin coordinate or the grid's far end is not finite, a
        /// length or the cell size (their product) is not finite and positive,
        /// or the vertex count does not fit in 32 bits.
        RegularGrid(const Point<dimension>& origin,
            const std::array<index_t, dimension>& cells_number,
            const std::array<double, dimension>& cells_length);
        RegularGrid(RegularGrid&&) noexcept;
        RegularGrid& operator=(RegularGrid&&) noexcept;
        ~RegularGrid() override;

        /// Same as the constructor, owned by the caller.
        static std::unique_ptr<RegularGrid<dimension>> create(const Point<dimension>& origin,
            const std::array<index_t, dimension>& cells_number,
            const std::array<double, dimension>& cells_length);

        /// Same as nb_grid_vertices().
        index_t nb_vertices() const;
        /// Position of a vertex id.
        Point<dimension> point(index_t vertex) const;
        /// Writable even on a const grid: attributes are data attached to the
        /// grid, not part of its geometry.
        AttributeManager& vertex_attribute_manager() const;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using RegularGrid2D = RegularGrid<2>;
    using RegularGrid3D = RegularGrid<3>;
} // namespace orvel
