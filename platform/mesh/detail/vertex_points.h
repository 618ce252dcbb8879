#pragma once

#include <memory>

#include "attribute/variable_attribute.h"
#include "platform/geometry/point.h"

namespace orvel
{
    namespace detail
    {
        /// The vertex attribute that holds mesh positions; new vertices start
        /// at the origin.
        template <index_t dimension>
        std::shared_ptr<VariableAttribute<Point<dimension>>> vertex_points(
            AttributeManager& vertex_attributes)
        {
            return vertex_attributes
                .find_or_create_attribute<VariableAttribute, Point<dimension>>(
                    "points", Point<dimension>{}, AttributeProperties{false, false});
        }
    }  // namespace detail
}  // namespace orvel
