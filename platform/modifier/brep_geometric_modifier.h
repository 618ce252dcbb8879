#pragma once

#include <absl/container/flat_hash_map.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/geometry/point.h"
#include "platform/mesh/mesh_element.h"
#include "platform/model/brep.h"
#include "platform/modifier/halvik_modifier_model_export.h"

namespace orvel
{
    /// What one split_edge did.
    struct EdgeSplitInfo
    {
        /// The unique vertex created at the split point.
        index_t unique_vertex{NO_ID};
        /// The vertex created in the mesh of each component whose elements
        /// were split (every Block holding the edge, the Surfaces and the Line
        /// that it lies on); all are on unique_vertex.
        std::vector<ComponentMeshVertex> new_vertices;
    };

    /// What clean() did: for each Block that lost polyhedra, the new index of
    /// each old polyhedron (NO_ID for a removed one).
    struct BRepCleanMappings
    {
        absl::flat_hash_map<uuid, std::vector<index_t>> block_polyhedra;
    };

    /// Geometric edits of a BRep that keep its components conforming: a Block
    /// edge is split in every component that holds it, and all the new
    /// vertices share one unique vertex.
    ///
    /// Tetrahedra replaced by a split stay in their mesh, inactive, until
    /// clean() removes them, so that polyhedron indices stay valid while a
    /// caller walks a Block; new tetrahedra are appended. Surface triangles
    /// and Line edges are split in place (the element keeps its index and
    /// the half on the first vertex's side, the other half is appended).
    /// Polyhedron, polygon and edge attributes of a split element are copied
    /// to both halves; vertex attributes of the new vertex are interpolated
    /// (double attributes) or take their default value.
    ///
    /// Use one modifier at a time on a model, and edit the model by no other
    /// means while it lives.
    class HALVIK_MODIFIER_MODEL_API BRepGeometricModifier
    {
    public:
        explicit BRepGeometricModifier(BRep& brep);
        ~BRepGeometricModifier();

        /// False for a tetrahedron that a split replaced and clean() has not
        /// removed yet; true otherwise.
        bool is_tetrahedron_active(const Block3D& block, index_t tetrahedron) const;

        /// Splits the Block mesh edge joining the two vertices at the point:
        /// every active tetrahedron of the Block around the edge is replaced
        /// by two, the old one becomes inactive; the same holds in every other
        /// Block holding the edge (through unique vertices), and the Surface
        /// triangles and Line edges on it are split in place. Adjacencies
        /// among active elements are kept. The point should lie on the edge:
        /// new elements keep the orientation of the element they come from.
        /// Throws QuenmarException, changing nothing, for vertices that are
        /// out of range, equal or without unique vertex, when no active
        /// polyhedron of the Block has the edge, or when a polyhedron around
        /// it is not a tetrahedron.
        EdgeSplitInfo split_edge(const Block3D& block, const std::array<index_t, 2>& edge_vertices,
            const Point3D& point);
        /// Same, for the edge of a polyhedron facet.
        EdgeSplitInfo split_edge(
            const Block3D& block, const PolyhedronFacetEdge& edge, const Point3D& point);

        /// Removes the inactive tetrahedra of every Block (with their
        /// attributes; adjacencies are renumbered). Vertices and unique
        /// vertices are kept: a split never leaves a vertex unused.
        BRepCleanMappings clean();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
