#pragma once

#include <memory>
#include <vector>

#include "platform/mesh/point_set.h"
#include "platform/mesh/vertex_set_builder.h"

namespace orvel
{
    /// Edits a PointSet: create_point, create_vertices and set_point come
    /// from VertexSetBuilder.
    template <index_t dimension>
    class QUENMAR_MESH_API PointSetBuilder : public VertexSetBuilder<dimension>
    {
    public:
        ~PointSetBuilder() override;

        /// A builder of that point set, owned by the caller.
        static std::unique_ptr<PointSetBuilder<dimension>> create(
            PointSet<dimension>& mesh);

        /// Removes the flagged vertices (one flag per vertex); positions and
        /// vertex attributes follow. Returns for each old vertex its new
        /// index, NO_ID when removed. Throws QuenmarException, changing
        /// nothing, when the mask size is not nb_vertices().
        std::vector<index_t> delete_vertices(const std::vector<bool>& to_delete);

    private:
        explicit PointSetBuilder(PointSet<dimension>& mesh);
    };

    using PointSetBuilder2D = PointSetBuilder<2>;
    using PointSetBuilder3D = PointSetBuilder<3>;
}  // namespace orvel
