#pragma once

#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/functional/function_ref.h>

#include "platform/mesh/edged_curve.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/surface_mesh.h"

// The extraction returns a unit cell once per element that keeps it, each
// copy with corners of its own: a copy may locate a corner in another element,
// a little outside it, so the copies' corners differ by up to a few thousandths
// of a cell (5.5e-3 measured on the benchmark shapes). Counting cells and
// their volume needs each cell once.
namespace orvel
{
    using CellCorners = absl::InlinedVector<Point3D, 8>;

    /// For each of the nb_cells cells, whether it is the first of its kind:
    /// no earlier cell has the same corners, that is as many corners, each
    /// within `tolerance` (Euclidean) of its own corner of the other cell, in
    /// any order. Cells with a non-finite coordinate match no other.
    /// `corners_of(c)` gives the corners of cell c; it is called several times
    /// per cell. Throws std::invalid_argument when `tolerance` is not a
    /// positive finite number.
    std::vector<bool> first_of_each_cell(index_t nb_cells, double tolerance,
                                         absl::FunctionRef<CellCorners(index_t)> corners_of);

    /// The same over the elements of a mesh: points, edges, polygons or
    /// polyhedra, with their vertices' points as corners.
    std::vector<bool> first_of_each_point(const PointSet<3>& mesh, double tolerance);
    std::vector<bool> first_of_each_edge(const EdgedCurve<3>& mesh, double tolerance);
    std::vector<bool> first_of_each_polygon(const SurfaceMesh<3>& mesh, double tolerance);
    std::vector<bool> first_of_each_polyhedron(const SolidMesh<3>& mesh, double tolerance);

    /// How many entries are true.
    index_t nb_first(const std::vector<bool>& first);
}  // namespace orvel
