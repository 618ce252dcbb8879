#pragma once

#include <absl/strings/string_view.h>

#include <memory>

#include "platform/mesh/tetrahedral_solid.h"

namespace orvel
{
    /// Reads a tetrahedral mesh from a file chosen by its extension (compared
    /// in lower case):
    /// - ".msh": Gmsh format 4.1 in ASCII ("$MeshFormat" "4.1 0 8"), as
    ///   `gmsh -3 -format msh41` writes it. $Nodes and $Elements are read,
    ///   every other section is skipped. Elements of dimension below 3
    ///   (points, lines, triangles, quadrangles) are ignored; 3D elements other
    ///   than 4-node tetrahedra (type 4) are refused.
    /// - ".vtu": VTK XML UnstructuredGrid with ASCII data and one Piece. Cells
    ///   of type VTK_TETRA (10) are read; vertex, line, triangle, polygon and
    ///   quad cells (types 1 to 9) are ignored; other cells are refused, and so
    ///   are binary and appended data.
    ///
    /// The solid holds the points used by at least one tetrahedron, in file
    /// order (points used only by ignored elements are dropped), and the
    /// tetrahedra in file order with adjacencies computed. Attributes and
    /// point data of the file are not read. A tetrahedron of negative volume
    /// is turned positive (see SolidMesh) by swapping its last two vertices,
    /// with one warning giving the count; flat ones are kept with a warning.
    ///
    /// Throws QuenmarException "[load_tetrahedral_solid] ..." naming the file
    /// and, for malformed content, the line and the element at fault: missing
    /// or unreadable file, unknown extension, another format version, binary
    /// data, truncated file, text where a number is expected, counts that do
    /// not match, a node or point index that does not exist, a tetrahedron
    /// with a repeated vertex, a refused element or cell type, or no
    /// tetrahedron at all. Two tetrahedra on the same four nodes (in any
    /// order) and a triangle shared by three or more tetrahedra are refused
    /// naming the element tags (.msh) or cell indices (.vtu); a non-conforming
    /// contact (a node inside another tetrahedron's triangle or edge) is not
    /// detected. Nothing partly read is returned.
    QUENMAR_MESH_API std::unique_ptr<TetrahedralSolid<3>> load_tetrahedral_solid(
        absl::string_view filename);
}  // namespace orvel
