#pragma once

#include <memory>
#include <vector>

#include <absl/types/span.h>

#include "platform/mesh/tetrahedral_solid.h"

// Renumbering along a Morton (Z-order) curve. Mesh generators number vertices
// in insertion order, which scatters neighbours across memory: every stage
// that walks edges or tetrahedra then waits on cache misses. Numbered along
// the curve, vertices close in space are close in memory.
namespace orvel
{
    /// Indices of the points in the order of a Morton curve through their
    /// bounding box: each coordinate is scaled to [0, 1] over the box (an
    /// axis of zero extent counts as 0) and cut into 2^21 - 1 steps, and the
    /// bits of the three steps interleaved (x lowest) give the key. Points
    /// with equal keys keep their input order. A non-finite coordinate counts
    /// as the lower end of its axis. O(n log n); no point is changed.
    QUENMAR_MESH_API std::vector<index_t> morton_order(absl::Span<const Point3D> points);

    /// A copy of the solid renumbered for memory locality, meant for a mesh
    /// just read by load_tetrahedral_solid and before it becomes a model:
    ///   auto solid = morton_ordered(*load_tetrahedral_solid("part.msh"));
    /// - vertices: new vertex v is old vertex morton_order(points)[v], so the
    ///   order depends only on the positions (vertices at one position keep
    ///   their input order); unused vertices are kept;
    /// - tetrahedra: sorted by their lowest new vertex, ties in input order;
    ///   each keeps its local vertex order (and so its orientation and its
    ///   local facet numbering), with its vertex indices renumbered;
    /// - polyhedron adjacencies are computed; attributes of the input are not
    ///   copied, nor are its edges or facets enabled.
    /// The input is left unchanged. The geometry (points, tetrahedra, volume)
    /// is the input's exactly; only indices differ.
    QUENMAR_MESH_API std::unique_ptr<TetrahedralSolid<3>> morton_ordered(
        const TetrahedralSolid<3>& solid);
}  // namespace orvel
