/*
 * Turns a Grid into a mesh with vertex positions and vertex attributes. Geometry and vertex ids
 * come from the Grid base; the private Impl only holds an attribute manager sized to the grid's
 * vertex count, so each attribute created there has one element per grid vertex.
 */
#include "platform/mesh/regular_grid.h"

namespace orvel
{
    template <index_t dimension>
    class RegularGrid<dimension>::Impl
    {
    public:
        explicit Impl(index_t nb_vertices)
        {
            // Sizing the manager here is what gives later attributes their element count.
            vertex_attributes_.resize(nb_vertices);
        }

        AttributeManager& vertex_attribute_manager()
        {
            return vertex_attributes_;
        }

    private:
        AttributeManager vertex_attributes_;
    };

    template <index_t dimension>
    RegularGrid<dimension>::RegularGrid(const Point<dimension>& origin,
        const std::array<index_t, dimension>& cells_number,
        const std::array<double, dimension>& cells_length)
        : Grid<dimension>(origin, cells_number, cells_length),
          impl_{std::make_unique<Impl>(this->nb_grid_vertices())}
    {
    }

    // Defaulted here, where Impl is complete, since unique_ptr<Impl> needs its full type.
    template <index_t dimension>
    RegularGrid<dimension>::RegularGrid(RegularGrid&&) noexcept = default;
    template <index_t dimension>
    RegularGrid<dimension>& RegularGrid<dimension>::operator=(RegularGrid&&) noexcept = default;
    template <index_t dimension>
    RegularGrid<dimension>::~RegularGrid() = default;

    template <index_t dimension>
    std::unique_ptr<RegularGrid<dimension>> RegularGrid<dimension>::create(
        const Point<dimension>& origin, const std::array<index_t, dimension>& cells_number,
        const std::array<double, dimension>& cells_length)
    {
        return std::make_unique<RegularGrid<dimension>>(origin, cells_number, cells_length);
    }

    template <index_t dimension>
    index_t RegularGrid<dimension>::nb_vertices() const
    {
        return this->nb_grid_vertices();
    }

    template <index_t dimension>
    Point<dimension> RegularGrid<dimension>::point(index_t vertex) const
    {
        // Splits the id into per-axis indices, then asks Grid for their position.
        return this->grid_point(this->vertex_indices(vertex));
    }

    template <index_t dimension>
    AttributeManager& RegularGrid<dimension>::vertex_attribute_manager() const
    {
        // Constness does not reach through impl_, which lets a const grid hand out a writable
        // manager.
        return impl_->vertex_attribute_manager();
    }

    template class RegularGrid<2>;
    template class RegularGrid<3>;
} // namespace orvel
