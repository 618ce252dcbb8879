/*
 * Computes a parameterization of the frame field's BRep at a given cell size, and deletes the
 * attributes that result. The input is checked in full first. After that, a context object runs
 * four steps in fixed order over the shared implementation state: fix aligned axes, assemble,
 * solve, save. The delete methods remove the named attributes from every Block, Surface and Line
 * mesh.
 */
#include "frame_field/frame_field_parameterization.h"

#include <algorithm>
#include <cmath>

#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "frame_field/detail/parameterization_context.h"
#include "frame_field/detail/unique_vertex_check.h"
#include "platform/geometry/bounding_box.h"
#include "platform/mesh/solid_facets.h"

namespace orvel
{
    namespace
    {
        constexpr const char* compute_tag =
            "[FrameFieldParameterization::compute_parameterization]";

        // 2^50 cells across the model. Up to 2^52 a double holds every
        // integer and every integer plus one half, which the extraction
        // steps through; the factor 4 leaves room for the parameters to
        // exceed the model's extent (a vertex's own parameter, rounding to
        // the nearest integer, frames slightly longer than 1).
        constexpr double max_cells_across = 1125899906842624.;

        // Everything compute_parameterization reads is checked before
        // anything is built or written.
        void check_parameterization_input(const BRep& brep, double size)
        {
            // Written negated so that NaN fails too. NaN, infinities, zero and negative sizes all
            // throw.
            if (!(std::isfinite(size) && size > 0))
            {
                throw QuenmarException{compute_tag,
                                       " Cell size must be a positive finite number, got ", size};
            }
            BoundingBox<3> box;
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.get_mesh();
                for (index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++)
                {
                    box.add_point(mesh.point(vertex));
                }
            }
            // A BRep whose Blocks have no vertices gives extent 0, hence 0 cells, which passes.
            const double extent = box.empty() ? 0. : box.diagonal().length();
            const double cells_across = extent / size;
            // The negated comparison also rejects an infinite or NaN cell count. For example, an
            // extent of 10 with size 1e-14 gives 1e15 cells, which passes; size 1e-15 gives 1e16,
            // which throws.
            if (!(cells_across <= max_cells_across))
            {
                throw QuenmarException{
                    compute_tag,
                    " Cell size ",
                    size,
                    " is too small for the model: its extent ",
                    extent,
                    " spans ",
                    cells_across,
                    " cells, more than 2^50, the most for which parameters stay exact"};
            }
            // Each vertex of every Block, Surface and Line mesh must map to a unique vertex,
            // because the parameterization indexes by unique vertex.
            for (const auto& block : brep.blocks())
            {
                detail::check_unique_vertices(brep, block, block.get_mesh().nb_vertices(),
                                              compute_tag);
            }
            for (const auto& surface : brep.surfaces())
            {
                detail::check_unique_vertices(brep, surface, surface.get_mesh().nb_vertices(),
                                              compute_tag);
            }
            for (const auto& line : brep.lines())
            {
                detail::check_unique_vertices(brep, line, line.get_mesh().nb_vertices(),
                                              compute_tag);
            }
            // Every Corner is held at the unique vertex of its mesh vertex 0.
            for (const auto& corner : brep.corners())
            {
                // An empty Corner mesh still has its vertex 0 checked, so a Corner with no unique
                // vertex throws instead of passing unnoticed.
                detail::check_unique_vertices(brep, corner,
                                              std::max<index_t>(corner.get_mesh().nb_vertices(), 1),
                                              compute_tag);
            }
        }
    }  // namespace

    const char* const FrameFieldParameterization::mesh_element_attribute_name =
        "mesh_element_attribute_name";

    FrameFieldParameterization::FrameFieldParameterization(const FrameField& frame_field)
        : impl_(std::make_unique<Impl>(frame_field))
    {
        // Edges and facets are enabled once, at construction, rather than in each
        // compute_parameterization call.
        impl_->solid.enable_edges();
        impl_->solid.enable_facets();
    }

    FrameFieldParameterization::~FrameFieldParameterization() = default;

    void FrameFieldParameterization::compute_parameterization(double size)
    {
        // Checking runs before the context exists, so rejected input leaves nothing built or
        // written.
        check_parameterization_input(impl_->brep, size);
        detail::ParameterizationContext context{*impl_, size};
        // Each step works on the context's state left by the one before, so they must run in this
        // order.
        context.fix_aligned_axes();
        context.assemble_matrix();
        context.solve();
        context.save_parameterization();
    }

    void FrameFieldParameterization::delete_parameterization_attribute()
    {
        // The corner parameters are stored per polyhedron on Blocks, per polygon on Surfaces and
        // per edge on Lines, so each kind of component is cleared through its own attribute
        // manager.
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
        // Deletes parameterization data first and singularities second; the two deletions are
        // independent.
        delete_parameterization_attribute();
        delete_singularity_attribute();
    }
}  // namespace orvel
