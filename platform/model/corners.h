#pragma once

#include "platform/model/corner.h"
#include "platform/model/detail/component_store.h"

namespace orvel
{
    /// The Corners of a model, in the order they were added.
    template <index_t dimension>
    class Corners
    {
        friend class BRepBuilder;

    public:
        index_t nb_corners() const
        {
            return corners_.size();
        }
        bool has_corner(const uuid& id) const
        {
            return corners_.contains(id);
        }
        /// Throws QuenmarException for an id that is not a Corner of the model.
        const Corner<dimension>& corner(const uuid& id) const
        {
            return corners_.get(id, "[Corners::corner]");
        }
        ComponentRange<Corner<dimension>> corners() const
        {
            return corners_.range();
        }

    private:
        detail::ComponentStore<Corner<dimension>> corners_;
    };
} // namespace orvel
