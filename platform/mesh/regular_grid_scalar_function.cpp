/*
 * Ties a named double attribute of a RegularGrid's vertices to reading, writing and interpolating
 * a scalar function. create and find both get a shared handle to the attribute from the grid's
 * manager and wrap it, with a reference to the grid, in a private Impl; the public methods only
 * forward to it. Vertex values go straight to the attribute, while value at a point sums the
 * vertex values of a cell containing the point, each weighted by detail::shape_function_value.
 * Only a reference to the grid is kept, so the grid must outlive the function.
 */
#include "platform/mesh/regular_grid_scalar_function.h"

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    template <index_t dimension>
    class RegularGridScalarFunction<dimension>::Impl
    {
    public:
        Impl(const RegularGrid<dimension>& grid,
            std::shared_ptr<VariableAttribute<double>> attribute)
            : grid_(grid), attribute_{std::move(attribute)}
        {
        }

        double value(index_t vertex) const
        {
            return attribute_->value(vertex);
        }

        void set_value(index_t vertex, double value)
        {
            attribute_->set_value(vertex, value);
        }

        double value(const Point<dimension>& point) const
        {
            // cells lists the cells holding the point; an empty list means the point is outside
            // the grid.
            const auto cells = grid_.cells(point);
            if (cells.empty())
            {
                throw QuenmarException{"[RegularGridScalarFunction::value] Point ", point.string(),
                    " is outside of the grid"};
            }
            // When several cells are listed, only the first is used.
            const auto& cell = cells.front();
            double result{0.};
            for (local_index_t j = 0; j < Grid<dimension>::nb_cell_vertices; j++)
            {
                // Each cell vertex adds its value, read from the attribute through value(index_t),
                // weighted by its shape function at the point.
                result += detail::shape_function_value(grid_, cell, j, point)
                          * value(grid_.cell_vertex_index(cell, j));
            }
            return result;
        }

    private:
        const RegularGrid<dimension>& grid_;
        std::shared_ptr<VariableAttribute<double>> attribute_;
    };

    // Takes over an Impl made by create or find.
    template <index_t dimension>
    RegularGridScalarFunction<dimension>::RegularGridScalarFunction(std::unique_ptr<Impl> impl)
        : impl_{std::move(impl)}
    {
    }

    // Defaulted here, where Impl is complete, as unique_ptr<Impl> requires.
    template <index_t dimension>
    RegularGridScalarFunction<dimension>::RegularGridScalarFunction(
        RegularGridScalarFunction&&) noexcept = default;
    template <index_t dimension>
    RegularGridScalarFunction<dimension>& RegularGridScalarFunction<dimension>::operator=(
        RegularGridScalarFunction&&) noexcept = default;
    template <index_t dimension>
    RegularGridScalarFunction<dimension>::~RegularGridScalarFunction() = default;

    template <index_t dimension>
    RegularGridScalarFunction<dimension> RegularGridScalarFunction<dimension>::create(
        const RegularGrid<dimension>& grid, absl::string_view name, double default_value)
    {
        // The manager is writable even from a const grid, so create can add the attribute to it.
        auto attribute = grid.vertex_attribute_manager()
                             .template find_or_create_attribute<VariableAttribute, double>(
                                 name, default_value, AttributeProperties{});
        // An attribute found under the name keeps its object (other handles
        // share it): copy_from with no element count only takes the new
        // default, then every value is reset.
        attribute->copy_from(VariableAttribute<double>{default_value, AttributeProperties{}}, 0);
        for (index_t vertex = 0; vertex < grid.nb_vertices(); vertex++)
        {
            attribute->set_value(vertex, default_value);
        }
        // Returned by value; the defaulted move carries the Impl out.
        return RegularGridScalarFunction{std::make_unique<Impl>(grid, std::move(attribute))};
    }

    template <index_t dimension>
    RegularGridScalarFunction<dimension> RegularGridScalarFunction<dimension>::find(
        const RegularGrid<dimension>& grid, absl::string_view name)
    {
        // The cast yields null for an attribute of another type, which then throws like a missing
        // name.
        auto attribute = std::dynamic_pointer_cast<VariableAttribute<double>>(
            grid.vertex_attribute_manager().find_attribute_base(name));
        if (!attribute)
        {
            throw QuenmarException{
                "[RegularGridScalarFunction::find] The grid has no scalar "
                "function named '",
                name, "'"};
        }
        return RegularGridScalarFunction{std::make_unique<Impl>(grid, std::move(attribute))};
    }

    template <index_t dimension>
    double RegularGridScalarFunction<dimension>::value(index_t vertex) const
    {
        return impl_->value(vertex);
    }

    template <index_t dimension>
    void RegularGridScalarFunction<dimension>::set_value(index_t vertex, double value)
    {
        impl_->set_value(vertex, value);
    }

    template <index_t dimension>
    double RegularGridScalarFunction<dimension>::value(const Point<dimension>& point) const
    {
        return impl_->value(point);
    }

    template class RegularGridScalarFunction<2>;
    template class RegularGridScalarFunction<3>;
} // namespace orvel
