#pragma once

#include <absl/strings/string_view.h>

#include "platform/mesh/edged_curve.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/solid_mesh.h"
#include "platform/mesh/surface_mesh.h"

// VTK XML files (format version 1.0, ASCII data) that ParaView and VTK read.
//
// Every writer puts the mesh vertices in the file's Points, in vertex order,
// and writes the attributes of the mesh elements as data arrays: vertex
// attributes as PointData, attributes of the file's cells (polyhedra,
// polygons, edges) as CellData. Attributes are written when their values are
// double or float (Float64 / Float32), index_t (UInt32; NO_ID is written as
// 4294967295), int (Int32), bool or local_index_t (UInt8), or Point / Vector
// of dimension 2 or 3 (three Float64 components, z = 0 in 2D); others (and the
// reserved vertex attribute "points") are skipped. Arrays come in name order.
// Numbers are written as the shortest text that reads back as the same value
// (0.1 as "0.1"); not-a-number and infinite values are written as "nan",
// "inf" and "-inf", which some VTK versions do not parse.
//
// Every writer replaces the file as a whole or not at all (FileReplacement):
// when it cannot be written, the previous file is left as it was and
// QuenmarException "[<function>] Cannot write file "name": <reason>" is
// thrown, the reason being the system's ("No space left on device").
namespace orvel
{
    /// Writes a solid as an UnstructuredGrid (.vtu): one cell per polyhedron,
    /// tetrahedra as VTK_TETRA (10) and hexahedra as VTK_HEXAHEDRON (12).
    /// The solid's local vertex orders (see SolidMesh) are VTK's own, so
    /// polyhedron vertices are written as stored. Polyhedron attributes are
    /// written as CellData.
    QUENMAR_MESH_API void save_solid_mesh_vtu(const SolidMesh<3>& solid,
                                              absl::string_view filename);

    /// Writes a surface as an UnstructuredGrid (.vtu): one cell per polygon,
    /// in the polygon's vertex order, as VTK_TRIANGLE (5), VTK_QUAD (9) or
    /// VTK_POLYGON (7) by vertex count. Polygon attributes are written as
    /// CellData.
    QUENMAR_MESH_API void save_surface_mesh_vtu(const SurfaceMesh<3>& surface,
                                                absl::string_view filename);

    /// Writes a point set as PolyData (.vtp) with one vertex cell (Verts) per
    /// point, so that ParaView draws the points.
    QUENMAR_MESH_API void save_point_set_vtp(const PointSet<3>& point_set,
                                             absl::string_view filename);

    /// Writes a curve as PolyData (.vtp) with one two-point line cell (Lines)
    /// per edge, from end 0 to end 1. Edge attributes are written as
    /// CellData.
    QUENMAR_MESH_API void save_edged_curve_vtp(const EdgedCurve<3>& curve,
                                               absl::string_view filename);

    /// Writes a regular grid as ImageData (.vti): WholeExtent "0 n_x 0 n_y
    /// 0 n_z" in cells (n_z = 0 in 2D), Origin, and Spacing the cell lengths
    /// (1 along z in 2D). VTK numbers image points with x fastest, as Grid
    /// does, so the vertex attributes (every RegularGridScalarFunction among
    /// them) are written as PointData in vertex order.
    template <index_t dimension>
    QUENMAR_MESH_API void save_regular_grid_vti(const RegularGrid<dimension>& grid,
                                                absl::string_view filename);
}  // namespace orvel
