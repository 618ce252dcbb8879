#pragma once

#include <memory>

#include "frame_field/frame.h"

namespace orvel
{
    class BRep;
    template <index_t dimension>
    class TetrahedralSolid;

    /// One frame per vertex of a tetrahedral solid merged from all Blocks of a
    /// BRep. Vertex i of the merged solid is unique vertex i of the BRep, so
    /// frames are indexed by the unique vertex of any component mesh vertex.
    ///
    /// The frames live in the vertex attribute "frame field" of the merged
    /// solid (a VariableAttribute<Frame<3>>); every frame is the identity
    /// after construction.
    class VESSARI_FRAME_FIELD_API FrameField
    {
    public:
        /// Checks every Block, splits every Block tetrahedron edge joining two
        /// Corner vertices (the BRep is modified), then builds the merged
        /// solid. The BRep must outlive the frame field and every object built
        /// on it, and must not be changed by other means meanwhile.
        ///
        /// Throws QuenmarException "[FrameField] Only Blocks with
        /// TetrahedralSolid3D are supported" or "[FrameField] Only meshed
        /// Blocks are supported" for the first Block (in model order) whose
        /// mesh is not tetrahedral or holds no tetrahedron, and "[FrameField]
        /// Block <uuid> has no unique vertex for its mesh vertex <v>" for a
        /// Block mesh vertex without a unique vertex; the BRep is then
        /// unchanged. Exceptions of the model modifier and the mesh builders
        /// propagate; splits already made stay in the BRep.
        explicit FrameField(BRep& brep);
        /// Takes over the other's state; `other` may only be destroyed.
        FrameField(FrameField&& other) noexcept;
        FrameField(const FrameField&) = delete;
        FrameField& operator=(const FrameField&) = delete;
        ~FrameField();

        /// The BRep given to the constructor.
        const BRep& brep() const;
        /// The merged solid: Block tetrahedra in Block order, each keeping its
        /// local vertex order, on the unique vertices of the BRep.
        const TetrahedralSolid<3>& solid() const;

        /// Frame of a merged-solid vertex. Unchecked: vertex must be below
        /// solid().nb_vertices().
        const Frame<3>& frame(index_t vertex) const;
        /// Overwrites the frame of one vertex in place. Unchecked like frame().
        /// Calls for distinct vertices may run concurrently.
        void set_frame(index_t vertex, Frame<3> frame);

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
