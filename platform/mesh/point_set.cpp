/*
 * Gives each PointSet its vertex positions through a private Impl holding a shared handle to a
 * VariableAttribute of points, found in the point set's own vertex attribute manager. The handle
 * is taken once at construction, so point() reads positions straight from that attribute. Only
 * dimensions 2 and 3 are instantiated and exported.
 */
#include "platform/mesh/point_set.h"

#include <absl/strings/str_cat.h>

#include "platform/mesh/detail/vertex_points.h"

namespace orvel
{
    template <index_t dimension>
    class PointSet<dimension>::Impl
    {
    public:
        // Runs from the PointSet constructor after the VertexSet base exists, so the manager
        // passed in is ready.
        explicit Impl(AttributeManager& vertex_attributes)
            : points{detail::vertex_points<dimension>(vertex_attributes)}
        {
        }

        std::shared_ptr<VariableAttribute<Point<dimension>>> points;
    };

    template <index_t dimension>
    PointSet<dimension>::PointSet()
        : impl_{std::make_unique<Impl>(vertex_attribute_manager())}
    {
    }

    template <index_t dimension>
    PointSet<dimension>::~PointSet() = default;

    template <index_t dimension>
    std::unique_ptr<PointSet<dimension>> PointSet<dimension>::create()
    {
        // Plain new because the constructor is private and std::make_unique could not reach it.
        return std::unique_ptr<PointSet<dimension>>{new PointSet<dimension>};
    }

    template <index_t dimension>
    std::string PointSet<dimension>::type_name() const
    {
        return absl::StrCat("PointSet", dimension, "D");
    }

    template <index_t dimension>
    const Point<dimension>& PointSet<dimension>::point(index_t vertex) const
    {
        return impl_->points->value(vertex);
    }

    template class QUENMAR_MESH_API PointSet<2>;
    template class QUENMAR_MESH_API PointSet<3>;
}  // namespace orvel
