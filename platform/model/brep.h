#pragma once

#include <memory>

#include "platform/model/blocks.h"
#include "platform/model/corners.h"
#include "platform/model/lines.h"
#include "platform/model/quenmar_model_export.h"
#include "platform/model/surfaces.h"
#include "platform/model/vertex_identifier.h"

namespace orvel
{
    /// Boundary representation: Blocks bounded by Surfaces, Surfaces by Lines,
    /// Lines by Corners, each component with its own mesh, tied together by
    /// unique vertices (VertexIdentifier). A Surface may also lie inside a
    /// Block (embedded), and a Line inside a Surface. Built through
    /// BRepBuilder.
    class QUENMAR_MODEL_API BRep : public VertexIdentifier,
                                   public Corners<3>,
                                   public Lines<3>,
                                   public Surfaces<3>,
                                   public Blocks<3>
    {
        friend class BRepBuilder;

    public:
        BRep();
        BRep(BRep&&) noexcept;
        BRep& operator=(BRep&&) noexcept;
        ~BRep();

        /// The Blocks that the Surface bounds, in the order the relations
        /// were added.
        ComponentRange<Block3D> incidences(const Surface3D& surface) const;
        /// The Surfaces that the Line bounds.
        ComponentRange<Surface3D> incidences(const Line3D& line) const;
        /// The Lines that the Corner bounds.
        ComponentRange<Line3D> incidences(const Corner3D& corner) const;

        /// The Blocks inside which the Surface lies.
        ComponentRange<Block3D> embedding_blocks(const Surface3D& surface) const;
        /// The Surfaces inside which the Line lies.
        ComponentRange<Surface3D> embedding_surfaces(const Line3D& line) const;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };
} // namespace orvel
