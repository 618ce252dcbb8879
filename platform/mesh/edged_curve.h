#pragma once

#include <memory>
#include <string>

#include "platform/geometry/segment.h"
#include "platform/mesh/graph.h"

namespace orvel
{
    /// A Graph whose vertices have positions in dimension 2 or 3; built
    /// through EdgedCurveBuilder.
    template <index_t dimension>
    class QUENMAR_MESH_API EdgedCurve : public Graph
    {
    public:
        ~EdgedCurve() override;

        /// An empty curve, owned by the caller.
        static std::unique_ptr<EdgedCurve<dimension>> create();

        /// "EdgedCurve2D" or "EdgedCurve3D".
        std::string type_name() const override;

        const Point<dimension>& point(index_t vertex) const;
        /// From the point of end 0 to the point of end 1.
        Segment<dimension> segment(index_t edge) const;

    private:
        EdgedCurve();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using EdgedCurve2D = EdgedCurve<2>;
    using EdgedCurve3D = EdgedCurve<3>;
}  // namespace orvel
