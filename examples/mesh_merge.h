#pragma once

#include <memory>
#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/polygonal_surface_builder.h"

// Copies of several meshes of one kind gathered into a single mesh, so that a
// model's components (or the meshes extracted from them) fill one file. The
// elements of each copy (points, edges, polygons or polyhedra) carry the
// index of the part they come from in the attribute "component".
namespace orvel
{
    namespace detail
    {
        /// What a merged mesh of each kind is built with and what its
        /// elements are.
        template <typename Merged>
        struct MergeKind;

        template <>
        struct MergeKind<PointSet<3>>
        {
            using Builder = PointSetBuilder<3>;
            static index_t nb_elements(const PointSet<3>& mesh)
            {
                return mesh.nb_vertices();
            }
            static AttributeManager& element_attributes(const VertexSet& mesh)
            {
                return mesh.vertex_attribute_manager();
            }
            static void append_elements(Builder&, const PointSet<3>&, index_t) {}
        };

        template <>
        struct MergeKind<EdgedCurve<3>>
        {
            using Builder = EdgedCurveBuilder<3>;
            static index_t nb_elements(const Graph& mesh)
            {
                return mesh.nb_edges();
            }
            static AttributeManager& element_attributes(const Graph& mesh)
            {
                return mesh.edge_attribute_manager();
            }
            static void append_elements(Builder& builder, const EdgedCurve<3>& part, index_t offset)
            {
                for (index_t e = 0; e < part.nb_edges(); e++)
                {
                    const auto& ends = part.edge_vertices(e);
                    builder.create_edge(ends[0] + offset, ends[1] + offset);
                }
            }
        };

        template <>
        struct MergeKind<PolygonalSurface<3>>
        {
            using Builder = PolygonalSurfaceBuilder<3>;
            static index_t nb_elements(const SurfaceMesh<3>& mesh)
            {
                return mesh.nb_polygons();
            }
            static AttributeManager& element_attributes(const SurfaceMesh<3>& mesh)
            {
                return mesh.polygon_attribute_manager();
            }
            static void append_elements(
                Builder& builder, const SurfaceMesh<3>& part, index_t offset)
            {
                for (index_t p = 0; p < part.nb_polygons(); p++)
                {
                    auto vertices = part.polygon_vertices(p);
                    for (auto& vertex : vertices)
                    {
                        vertex += offset;
                    }
                    builder.create_polygon(vertices);
                }
            }
        };

        template <>
        struct MergeKind<HybridSolid<3>>
        {
            using Builder = HybridSolidBuilder<3>;
            static index_t nb_elements(const SolidMesh<3>& mesh)
            {
                return mesh.nb_polyhedra();
            }
            static AttributeManager& element_attributes(const SolidMesh<3>& mesh)
            {
                return mesh.polyhedron_attribute_manager();
            }
            static void append_elements(Builder& builder, const SolidMesh<3>& part, index_t offset)
            {
                for (index_t p = 0; p < part.nb_polyhedra(); p++)
                {
                    const auto vertices = part.polyhedron_vertices(p);
                    if (vertices.size() == 4)
                    {
                        builder.create_tetrahedron({vertices[0] + offset, vertices[1] + offset,
                            vertices[2] + offset, vertices[3] + offset});
                        continue;
                    }
                    std::array<index_t, 8> hexahedron;
                    for (local_index_t v = 0; v < 8; v++)
                    {
                        hexahedron[v] = vertices[v] + offset;
                    }
                    builder.create_hexahedron(hexahedron);
                }
            }
        };

        /// Copies the values of the part's attribute `name` (when it holds
        /// values of type T) to the merged elements from `first` on.
        template <typename T>
        void copy_values(const AttributeManager& part, AttributeManager& merged,
            const std::string& name, index_t first)
        {
            const auto from = std::dynamic_pointer_cast<VariableAttribute<T>>(
                part.find_attribute_base(name));
            if (!from)
            {
                return;
            }
            auto to = merged.find_or_create_attribute<VariableAttribute, T>(
                name, from->default_value(), from->properties());
            for (index_t k = 0; k < part.nb_elements(); k++)
            {
                to->set_value(first + k, from->value(k));
            }
        }
    } // namespace detail

    /// One mesh of the Merged kind (PointSet<3>, EdgedCurve<3>,
    /// PolygonalSurface<3> or HybridSolid<3>) holding a copy of every part,
    /// in order; a null part is skipped but keeps its index. Besides
    /// "component", the copies keep the part attributes named in
    /// `vertex_attributes` (index_t values) and `element_attributes` (bool
    /// values) when the parts have them.
    template <typename Merged, typename Part>
    std::unique_ptr<Merged> merge_meshes(const std::vector<const Part*>& parts,
        const std::vector<std::string>& vertex_attributes,
        const std::vector<std::string>& element_attributes)
    {
        using Kind = detail::MergeKind<Merged>;
        auto merged = Merged::create();
        auto builder = Kind::Builder::create(*merged);
        auto& merged_elements = Kind::element_attributes(*merged);
        auto component = merged_elements.template find_or_create_attribute<VariableAttribute,
            index_t>("component", NO_ID, AttributeProperties{false, false});
        for (index_t k = 0; k < parts.size(); k++)
        {
            if (parts[k] == nullptr)
            {
                continue;
            }
            const auto& part = *parts[k];
            // Both offsets before anything is created: the elements of a
            // point set are its vertices.
            const auto vertex_offset = merged->nb_vertices();
            const auto element_offset = Kind::nb_elements(*merged);
            for (index_t v = 0; v < part.nb_vertices(); v++)
            {
                builder->create_point(part.point(v));
            }
            Kind::append_elements(*builder, part, vertex_offset);
            for (index_t e = element_offset; e < Kind::nb_elements(*merged); e++)
            {
                component->set_value(e, k);
            }
            for (const auto& name : vertex_attributes)
            {
                detail::copy_values<index_t>(part.vertex_attribute_manager(),
                    merged->vertex_attribute_manager(), name, vertex_offset);
            }
            for (const auto& name : element_attributes)
            {
                detail::copy_values<bool>(
                    Kind::element_attributes(part), merged_elements, name, element_offset);
            }
        }
        return merged;
    }
} // namespace orvel
