#pragma once

#include <absl/strings/string_view.h>

#include <memory>

#include "platform/mesh/regular_grid.h"

namespace orvel
{
    /// A named scalar function on the vertices of a regular grid: one double
    /// per grid vertex, stored as the VariableAttribute<double> of that name
    /// in the grid's vertex attribute manager (so it lives as long as the grid
    /// keeps the attribute, and several handles of one name share the values).
    /// A handle keeps a reference to the grid, which must outlive it.
    template <index_t dimension>
    class QUENMAR_MESH_API RegularGridScalarFunction
    {
    public:
        RegularGridScalarFunction(RegularGridScalarFunction&&) noexcept;
        RegularGridScalarFunction& operator=(RegularGridScalarFunction&&) noexcept;
        ~RegularGridScalarFunction();

        /// The function of that name with every vertex value set to
        /// default_value. When the grid already holds a double attribute of
        /// that name, that attribute is taken over (other handles see the
        /// change), its values are reset and its default becomes
        /// default_value. Throws QuenmarException when the name is used by an
        /// attribute of another type.
        static RegularGridScalarFunction<dimension> create(
            const RegularGrid<dimension>& grid, absl::string_view name, double default_value);
        /// The existing function of that name. Throws QuenmarException when
        /// the grid has no double vertex attribute of that name.
        static RegularGridScalarFunction<dimension> find(
            const RegularGrid<dimension>& grid, absl::string_view name);

        /// Value at a grid vertex id (below grid.nb_vertices()).
        double value(index_t vertex) const;
        void set_value(index_t vertex, double value);
        /// Multilinear interpolation in the first cell that contains the point
        /// (Grid::cells). Throws QuenmarException when the point is outside
        /// the grid.
        double value(const Point<dimension>& point) const;

    private:
        class Impl;
        explicit RegularGridScalarFunction(std::unique_ptr<Impl> impl);

        std::unique_ptr<Impl> impl_;
    };

    using RegularGridScalarFunction2D = RegularGridScalarFunction<2>;
    using RegularGridScalarFunction3D = RegularGridScalarFunction<3>;
} // namespace orvel
