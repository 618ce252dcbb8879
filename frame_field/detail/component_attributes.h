#pragma once

#include <array>
#include <memory>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/geometry/point.h"

namespace orvel
{
    template <index_t dimension>
    class SolidMesh;

    namespace detail
    {
        /// Parameters of the corners of one element of dimension d (a Line
        /// edge, a Surface triangle or a Block tetrahedron): one Point<d> per
        /// local vertex, in local vertex order, all in one chart.
        template <index_t dimension>
        using CornerParameters = std::array<Point<dimension>, dimension + 1>;

        inline constexpr const char* corner_parameters_attribute_name =
            "Frame Parameterization at corners";
        inline constexpr const char* singularities_attribute_name =
            "Frame Parameterization Singularities";

        /// The two parameterization attributes of one component mesh, shared
        /// with the mesh's attribute managers: corner parameters per element
        /// (Block polyhedron, Surface polygon, Line edge) and a singular flag
        /// per Block facet, Surface polygon or Line edge. The record keeps
        /// them alive after they are deleted from the mesh.
        template <index_t dimension>
        struct ComponentAttributes
        {
            std::shared_ptr<VariableAttribute<CornerParameters<dimension>>>
                corner_parameters;
            std::shared_ptr<VariableAttribute<bool>> singularities;
        };

        /// One flag per tetrahedron of a Block mesh: whether one of its facets
        /// is flagged in `singularities` (one flag per facet of the mesh's
        /// facets, which must be enabled). Found from the flagged facets, so
        /// that its cost follows their number rather than the mesh's size.
        std::vector<bool> singular_tetrahedra(
            const SolidMesh<3>& mesh, const VariableAttribute<bool>& singularities);
    }  // namespace detail
}  // namespace orvel
