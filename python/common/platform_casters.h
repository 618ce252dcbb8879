#pragma once

// The casters of the platform objects that cross between the modules, points
// and surfaces. Every translation unit that binds or converts them includes
// this header before any other mention of their casters.

#include <memory>

#include "platform/geometry/point.h"
#include "platform/mesh/triangulated_surface.h"
#include "python/common/constructed_caster.h"
#include "python/common/library_type_names.h"

namespace pybind11
{
    namespace detail
    {
        template <orvel::index_t dimension>
        struct type_caster<orvel::Point<dimension>>
            : library_named_caster<orvel::ConstructedCaster<orvel::Point<dimension>>>
        {
        };

        template <orvel::index_t dimension>
        struct type_caster<orvel::TriangulatedSurface<dimension>>
            : orvel::ConstructedCaster<orvel::TriangulatedSurface<dimension>>
        {
        };

        template <orvel::index_t dimension>
        struct type_caster<std::unique_ptr<orvel::TriangulatedSurface<dimension>>>
            : library_named_caster<
                  move_only_holder_caster<orvel::TriangulatedSurface<dimension>,
                                          std::unique_ptr<orvel::TriangulatedSurface<dimension>>>>
        {
        };
    }  // namespace detail
}  // namespace pybind11
