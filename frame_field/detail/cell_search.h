#pragma once

#include <absl/types/optional.h>

#include <vector>

#include "frame_field/detail/extraction_cells.h"

namespace orvel
{
    template <index_t dimension>
    class EdgedCurve;
    template <index_t dimension>
    class TriangulatedSurface;
    template <index_t dimension>
    class TetrahedralSolid;

    namespace detail
    {
        // Breadth-first location of a unit cell from a start element whose
        // chart holds the cell's centre (NearChart: within 0.01 cells, and
        // within 1% of the chart relative to its size). The walk crosses a
        // vertex (1D), edge (2D) or facet (3D) only when its parameters, in
        // the chart of the element it leaves, touch the cell's box; every
        // element reached is re-expressed in the start element's chart
        // (align_neighbour_parameters). A corner belongs to the first element,
        // in breadth-first order, whose chart holds it. The
        // walk goes on until no element is left to reach, and gives no cell
        // when it meets a singular element or leaves a corner unfound. The
        // stored attributes are only read. `singular_elements` is what
        // singular_elements() gives for the same mesh and attributes.

        absl::optional<EdgeCell> locate_edge_cell(const EdgedCurve<3>& mesh,
                                                  const ComponentAttributes<1>& attributes,
                                                  const std::vector<bool>& singular_elements,
                                                  const Point<1>& centre, index_t start_edge);
        absl::optional<QuadrangleCell> locate_quadrangle_cell(
            const TriangulatedSurface<3>& mesh, const ComponentAttributes<2>& attributes,
            const std::vector<bool>& singular_elements, const Point<2>& centre,
            index_t start_polygon);
        absl::optional<HexahedronCell> locate_hexahedron_cell(
            const TetrahedralSolid<3>& mesh, const ComponentAttributes<3>& attributes,
            const std::vector<bool>& singular_elements, const Point<3>& centre,
            index_t start_tetrahedron);

        /// One flag per element of a component mesh: whether it has no usable
        /// chart (a flagged Line edge or Surface polygon, a Block tetrahedron
        /// with a flagged facet). Computed once per extraction, since every
        /// search asks it of each element it reaches.
        std::vector<bool> singular_elements(const EdgedCurve<3>& mesh,
                                            const ComponentAttributes<1>& attributes);
        std::vector<bool> singular_elements(const TriangulatedSurface<3>& mesh,
                                            const ComponentAttributes<2>& attributes);
        std::vector<bool> singular_elements(const TetrahedralSolid<3>& mesh,
                                            const ComponentAttributes<3>& attributes);
    }  // namespace detail
}  // namespace orvel
