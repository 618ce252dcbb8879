#pragma once

#include "platform/mesh/edged_curve.h"
#include "platform/model/component.h"

namespace orvel
{
    /// A curve of the model, meshed by edges.
    template <index_t dimension>
    class Line : public detail::MeshComponent<Line<dimension>, EdgedCurve<dimension>>
    {
    public:
        using detail::MeshComponent<Line<dimension>, EdgedCurve<dimension>>::MeshComponent;

        /// "Line".
        static ComponentType component_type_static()
        {
            return "Line";
        }
    };

    using Line3D = Line<3>;
} // namespace orvel
