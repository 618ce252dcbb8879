/*
 * Gives EdgedCurve its positions. Impl holds the shared "points" vertex attribute, found or
 * created in the Graph's vertex attribute manager when the curve is built. point and segment read
 * positions through it.
 */
#include "platform/mesh/edged_curve.h"

#include <absl/strings/str_cat.h>

#include "platform/mesh/detail/vertex_points.h"

namespace orvel
{
    template <index_t dimension>
    class EdgedCurve<dimension>::Impl
    {
    public:
        explicit Impl(AttributeManager& vertex_attributes)
            : points{detail::vertex_points<dimension>(vertex_attributes)}
        {
        }

        std::shared_ptr<VariableAttribute<Point<dimension>>> points;
    };

    // The Graph base is constructed before impl_, so its vertex attribute manager exists when Impl
    // looks up the points.
    template <index_t dimension>
    EdgedCurve<dimension>::EdgedCurve()
        : impl_{std::make_unique<Impl>(vertex_attribute_manager())}
    {
    }

    template <index_t dimension>
    EdgedCurve<dimension>::~EdgedCurve() = default;

    template <index_t dimension>
    std::unique_ptr<EdgedCurve<dimension>> EdgedCurve<dimension>::create()
    {
        // std::make_unique cannot reach the private constructor, so new is used here.
        return std::unique_ptr<EdgedCurve<dimension>>{new EdgedCurve<dimension>};
    }

    template <index_t dimension>
    std::string EdgedCurve<dimension>::type_name() const
    {
        return absl::StrCat("EdgedCurve", dimension, "D");
    }

    template <index_t dimension>
    const Point<dimension>& EdgedCurve<dimension>::point(index_t vertex) const
    {
        return impl_->points->value(vertex);
    }

    template <index_t dimension>
    Segment<dimension> EdgedCurve<dimension>::segment(index_t edge) const
    {
        const auto& vertices = edge_vertices(edge);
        return Segment<dimension>{point(vertices[0]), point(vertices[1])};
    }

    // The members are defined in this file, so only dimensions 2 and 3 are instantiated and
    // exported.
    template class QUENMAR_MESH_API EdgedCurve<2>;
    template class QUENMAR_MESH_API EdgedCurve<3>;
}  // namespace orvel
