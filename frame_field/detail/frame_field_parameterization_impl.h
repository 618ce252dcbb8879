#pragma once

#include <absl/container/flat_hash_map.h>

#include "frame_field/detail/component_attributes.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep.h"

namespace orvel
{
    /// What a parameterization keeps between calls: the inputs, and per
    /// component the attributes that compute_parameterization wrote and the
    /// extractors read.
    class FrameFieldParameterization::Impl
    {
    public:
        explicit Impl(const FrameField& field)
            : frame_field(field), brep(field.brep()), solid(field.solid())
        {
        }

        const FrameField& frame_field;
        const BRep& brep;
        const TetrahedralSolid<3>& solid;
        absl::flat_hash_map<uuid, detail::ComponentAttributes<3>> block_attributes;
        absl::flat_hash_map<uuid, detail::ComponentAttributes<2>> surface_attributes;
        absl::flat_hash_map<uuid, detail::ComponentAttributes<1>> line_attributes;
    };
}  // namespace orvel
