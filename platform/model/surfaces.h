#pragma once

#include "platform/model/detail/component_store.h"
#include "platform/model/surface.h"

namespace orvel
{
    /// The Surfaces of a model, in the order they were added.
    template <index_t dimension>
    class Surfaces
    {
        friend class BRepBuilder;

    public:
        index_t nb_surfaces() const
        {
            return surfaces_.size();
        }
        bool has_surface(const uuid& id) const
        {
            return surfaces_.contains(id);
        }
        /// Throws QuenmarException for an id that is not a Surface of the model.
        const Surface<dimension>& surface(const uuid& id) const
        {
            return surfaces_.get(id, "[Surfaces::surface]");
        }
        ComponentRange<Surface<dimension>> surfaces() const
        {
            return surfaces_.range();
        }

    private:
        detail::ComponentStore<Surface<dimension>> surfaces_;
    };
} // namespace orvel
