#pragma once

#include "platform/mesh/point_set.h"
#include "platform/model/component.h"

namespace orvel
{
    /// A point of the model, meshed by a one-vertex point set.
    template <index_t dimension>
    class Corner : public detail::MeshComponent<Corner<dimension>, PointSet<dimension>>
    {
    public:
        using detail::MeshComponent<Corner<dimension>, PointSet<dimension>>::MeshComponent;

        /// "Corner".
        static ComponentType component_type_static()
        {
            return "Corner";
        }
    };

    using Corner3D = Corner<3>;
} // namespace orvel
