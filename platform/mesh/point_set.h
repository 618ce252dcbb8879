#pragma once

#include <memory>
#include <string>

#include "platform/geometry/point.h"
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    template <index_t dimension>
    class PointSetBuilder;

    /// Points without connectivity, in dimension 2 or 3; built through
    /// PointSetBuilder.
    template <index_t dimension>
    class QUENMAR_MESH_API PointSet : public VertexSet
    {
    public:
        ~PointSet() override;

        /// An empty point set, owned by the caller.
        static std::unique_ptr<PointSet<dimension>> create();

        /// "PointSet2D" or "PointSet3D".
        std::string type_name() const override;

        /// Position of a vertex (index below nb_vertices(), not checked).
        const Point<dimension>& point(index_t vertex) const;

    private:
        PointSet();

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using PointSet2D = PointSet<2>;
    using PointSet3D = PointSet<3>;
}  // namespace orvel
