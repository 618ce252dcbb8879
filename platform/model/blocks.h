#pragma once

#include "platform/model/block.h"
#include "platform/model/detail/component_store.h"

namespace orvel
{
    /// The Blocks of a model, in the order they were added.
    template <index_t dimension>
    class Blocks
    {
        friend class BRepBuilder;

    public:
        index_t nb_blocks() const
        {
            return blocks_.size();
        }
        bool has_block(const uuid& id) const
        {
            return blocks_.contains(id);
        }
        /// Throws QuenmarException for an id that is not a Block of the model.
        const Block<dimension>& block(const uuid& id) const
        {
            return blocks_.get(id, "[Blocks::block]");
        }
        ComponentRange<Block<dimension>> blocks() const
        {
            return blocks_.range();
        }

    private:
        detail::ComponentStore<Block<dimension>> blocks_;
    };
} // namespace orvel
