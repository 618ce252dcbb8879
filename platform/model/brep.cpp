/*
 * Keeps the BRep's relation tables behind a pointer to an Impl; each query returns the range
 * stored in one table under the given component's uuid.
 */
#include "platform/model/brep.h"

#include "platform/model/detail/brep_relations.h"

namespace orvel
{
    BRep::BRep() : impl_{std::make_unique<Impl>()} {}
    // These are defaulted here, where Impl is complete, because a std::unique_ptr to an incomplete
    // type cannot be destroyed in the header.
    BRep::BRep(BRep&&) noexcept = default;
    BRep& BRep::operator=(BRep&&) noexcept = default;
    BRep::~BRep() = default;

    ComponentRange<Block3D> BRep::incidences(const Surface3D& surface) const
    {
        return impl_->surface_incidences.range(surface.id());
    }

    ComponentRange<Surface3D> BRep::incidences(const Line3D& line) const
    {
        return impl_->line_incidences.range(line.id());
    }

    ComponentRange<Line3D> BRep::incidences(const Corner3D& corner) const
    {
        return impl_->corner_incidences.range(corner.id());
    }

    ComponentRange<Block3D> BRep::embedding_blocks(const Surface3D& surface) const
    {
        return impl_->surface_embeddings.range(surface.id());
    }

    ComponentRange<Surface3D> BRep::embedding_surfaces(const Line3D& line) const
    {
        return impl_->line_embeddings.range(line.id());
    }
} // namespace orvel
