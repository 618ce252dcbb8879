/*
 * Implements VertexSet with a private Impl that holds the vertex attribute manager; the manager's
 * element count is the vertex count, and mutable lets const methods return it writable.
 */
#include "platform/mesh/vertex_set.h"

namespace orvel
{
    class VertexSet::Impl
    {
    public:
        mutable AttributeManager vertex_attributes;
    };

    VertexSet::VertexSet() : impl_{std::make_unique<Impl>()} {}
    VertexSet::~VertexSet() = default;

    index_t VertexSet::nb_vertices() const
    {
        return impl_->vertex_attributes.nb_elements();
    }

    AttributeManager& VertexSet::vertex_attribute_manager() const
    {
        return impl_->vertex_attributes;
    }
}  // namespace orvel
