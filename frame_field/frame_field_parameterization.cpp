#include "frame_field/frame_field_parameterization.h"

#include <cmath>

#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "frame_field/detail/parameterization_context.h"
#include "platform/mesh/solid_facets.h"

namespace orvel
{
    const char* const FrameFieldParameterization::mesh_element_attribute_name =
        "mesh_element_attribute_name";

    FrameFieldParameterization::FrameFieldParameterization(const FrameField& frame_field)
        : impl_(std::make_unique<Impl>(frame_field))
    {
        impl_->solid.enable_edges();
        impl_->solid.enable_facets();
    }

    FrameFieldParameterization::~FrameFieldParameterization() = default;

    void FrameFieldParameterization::compute_parameterization(double size)
    {
        if (!(std::isfinite(size) && size > 0))
        {
            throw QuenmarException{
                "[FrameFieldParameterization::compute_parameterization] "
                "Cell size must be a positive finite number, got ",
                size};
        }
        detail::ParameterizationContext context{*impl_, size};
        context.fix_aligned_axes();
        context.assemble_matrix();
        context.solve();
        context.save_parameterization();
    }

    void FrameFieldParameterization::delete_parameterization_attribute()
    {
        const auto name = detail::corner_parameters_attribute_name;
        for (const auto& block : impl_->brep.blocks())
        {
            block.get_mesh().polyhedron_attribute_manager().delete_attribute(name);
        }
        for (const auto& surface : impl_->brep.surfaces())
        {
            surface.get_mesh().polygon_attribute_manager().delete_attribute(name);
        }
        for (const auto& line : impl_->brep.lines())
        {
            line.get_mesh().edge_attribute_manager().delete_attribute(name);
        }
    }

    void FrameFieldParameterization::delete_singularity_attribute()
    {
        const auto name = detail::singularities_attribute_name;
        for (const auto& block : impl_->brep.blocks())
        {
            // A Block whose facets were never enabled cannot hold the
            // attribute; it is left as it is rather than given facets.
            const auto& mesh = block.get_mesh();
            if (mesh.are_facets_enabled())
            {
                mesh.facets().facet_attribute_manager().delete_attribute(name);
            }
        }
        for (const auto& surface : impl_->brep.surfaces())
        {
            surface.get_mesh().polygon_attribute_manager().delete_attribute(name);
        }
        for (const auto& line : impl_->brep.lines())
        {
            line.get_mesh().edge_attribute_manager().delete_attribute(name);
        }
    }

    void FrameFieldParameterization::delete_attributes()
    {
        delete_parameterization_attribute();
        delete_singularity_attribute();
    }
}  // namespace orvel
