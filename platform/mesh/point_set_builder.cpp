/*
 * Builds the PointSet builder for dimensions 2 and 3 on top of VertexSetBuilder; its only own
 * operation forwards vertex deletion to that base.
 */
#include "platform/mesh/point_set_builder.h"

namespace orvel
{
    template <index_t dimension>
    PointSetBuilder<dimension>::PointSetBuilder(PointSet<dimension>& mesh)
        : VertexSetBuilder<dimension>{mesh}
    {
    }

    template <index_t dimension>
    PointSetBuilder<dimension>::~PointSetBuilder() = default;

    template <index_t dimension>
    std::unique_ptr<PointSetBuilder<dimension>> PointSetBuilder<dimension>::create(
        PointSet<dimension>& mesh)
    {
        // Plain new because the constructor is private.
        return std::unique_ptr<PointSetBuilder<dimension>>{
            new PointSetBuilder<dimension>{mesh}};
    }

    template <index_t dimension>
    std::vector<index_t> PointSetBuilder<dimension>::delete_vertices(
        const std::vector<bool>& to_delete)
    {
        // The this-> is needed to name the inherited remove_vertices, since the base class depends
        // on the template parameter.
        return this->remove_vertices(to_delete);
    }

    template class QUENMAR_MESH_API PointSetBuilder<2>;
    template class QUENMAR_MESH_API PointSetBuilder<3>;
}  // namespace orvel
