#pragma once

#include "platform/model/detail/component_store.h"
#include "platform/model/line.h"

namespace orvel
{
    /// The Lines of a model, in the order they were added.
    template <index_t dimension>
    class Lines
    {
        friend class BRepBuilder;

    public:
        index_t nb_lines() const
        {
            return lines_.size();
        }
        bool has_line(const uuid& id) const
        {
            return lines_.contains(id);
        }
        /// Throws QuenmarException for an id that is not a Line of the model.
        const Line<dimension>& line(const uuid& id) const
        {
            return lines_.get(id, "[Lines::line]");
        }
        ComponentRange<Line<dimension>> lines() const
        {
            return lines_.range();
        }

    private:
        detail::ComponentStore<Line<dimension>> lines_;
    };
} // namespace orvel
