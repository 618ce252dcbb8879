#pragma once

#include <absl/strings/string_view.h>

#include "platform/basic/quenmar_exception.h"
#include "platform/model/brep.h"

namespace orvel
{
    namespace detail
    {
        /// Frames and the per-vertex tables built on them are indexed by the
        /// unique vertex of a component mesh vertex: a mesh vertex that was
        /// never given one would index them with NO_ID. The operations run
        /// this check over the components they read, before they change
        /// anything.
        ///
        /// Throws QuenmarException "<tag> <type> <uuid> has no unique vertex
        /// for its mesh vertex <v>" for the first of the component's mesh
        /// vertices 0 to nb_vertices - 1 that has none; `tag` is the
        /// message's "[Class::operation]". nb_vertices may exceed the mesh's
        /// vertex count (a Corner is read at its vertex 0 even when its mesh
        /// is empty).
        template <typename Component>
        void check_unique_vertices(const BRep& brep, const Component& component,
                                   index_t nb_vertices, absl::string_view tag)
        {
            const auto id = component.component_id();
            for (index_t vertex = 0; vertex < nb_vertices; vertex++)
            {
                if (brep.unique_vertex({id, vertex}) == NO_ID)
                {
                    throw QuenmarException{tag,
                                           " ",
                                           id.type().get(),
                                           " ",
                                           id.id().string(),
                                           " has no unique vertex for its mesh vertex ",
                                           vertex};
                }
            }
        }
    }  // namespace detail
}  // namespace orvel
