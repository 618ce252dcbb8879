#include <algorithm>
#include <cmath>

#include <absl/container/flat_hash_map.h>

#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "frame_field/detail/parameterization_context.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_facets.h"
#include "platform/model/block_polyhedron_facet.h"
#include "platform/model/surface_polygon_edge.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            constexpr double two_pi = 6.283185307179586;
            // Every parameterization attribute is created with the word 0x0001.
            const AttributeProperties attribute_properties{true, false};

            template <typename Value>
            std::shared_ptr<VariableAttribute<Value>> find_or_create(
                AttributeManager& manager, const char* name)
            {
                return manager.find_or_create_attribute<VariableAttribute, Value>(
                    name, Value{}, attribute_properties);
            }

            ComponentAttributes<3> create_attributes(const SolidMesh<3>& mesh)
            {
                ComponentAttributes<3> attributes;
                attributes.corner_parameters = find_or_create<CornerParameters<3>>(
                    mesh.polyhedron_attribute_manager(),
                    corner_parameters_attribute_name);
                mesh.enable_facets();
                attributes.singularities =
                    find_or_create<bool>(mesh.facets().facet_attribute_manager(),
                                         singularities_attribute_name);
                return attributes;
            }

            ComponentAttributes<2> create_attributes(const SurfaceMesh<3>& mesh)
            {
                auto& manager = mesh.polygon_attribute_manager();
                ComponentAttributes<2> attributes;
                attributes.corner_parameters = find_or_create<CornerParameters<2>>(
                    manager, corner_parameters_attribute_name);
                attributes.singularities =
                    find_or_create<bool>(manager, singularities_attribute_name);
                return attributes;
            }

            ComponentAttributes<1> create_attributes(const EdgedCurve<3>& mesh)
            {
                auto& manager = mesh.edge_attribute_manager();
                ComponentAttributes<1> attributes;
                attributes.corner_parameters = find_or_create<CornerParameters<1>>(
                    manager, corner_parameters_attribute_name);
                attributes.singularities =
                    find_or_create<bool>(manager, singularities_attribute_name);
                return attributes;
            }

            /// Gives every component of the range a record, unless it has one.
            template <typename Range, typename Map>
            void insert_component_attributes(const Range& components, Map& attributes)
            {
                for (const auto& component : components)
                {
                    if (!attributes.contains(component.id()))
                    {
                        attributes.emplace(component.id(),
                                           create_attributes(component.get_mesh()));
                    }
                }
            }

            /// Unique vertex of every vertex of a component mesh.
            template <typename Component>
            std::vector<index_t> mesh_unique_vertices(const BRep& brep,
                                                      const Component& component)
            {
                const auto& mesh = component.get_mesh();
                const auto id = component.component_id();
                std::vector<index_t> unique(mesh.nb_vertices());
                for (index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++)
                {
                    unique[vertex] = brep.unique_vertex({id, vertex});
                }
                return unique;
            }

            std::array<double, 3> round_values(const std::array<double, 3>& values)
            {
                // std::round: halves away from zero.
                return {{std::round(values[0]), std::round(values[1]),
                         std::round(values[2])}};
            }
        }  // namespace

        bool is_matching_singular(const std::array<const FrameMatching*, 3>& matchings)
        {
            Frame<3> carried;
            for (const auto* matching : matchings)
            {
                carried = matching->apply(carried);
            }
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                // A NaN component does not count.
                if (std::fabs(carried.direction(axis).value(axis) - 1.) > 1e-6)
                {
                    return true;
                }
            }
            return false;
        }

        template <index_t dimension>
        absl::optional<local_index_t> constant_integer_axis(
            const std::array<Point<dimension>, dimension>& corners)
        {
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const double integer = std::round(corners[0].value(axis));
                bool constant{true};
                for (const auto& corner : corners)
                {
                    const double value = corner.value(axis);
                    const double rounded = std::round(value);
                    if (!(std::fabs(value - rounded) < 1e-6) || rounded != integer)
                    {
                        constant = false;
                        break;
                    }
                }
                if (constant)
                {
                    return axis;
                }
            }
            return absl::nullopt;
        }

        template VESSARI_FRAME_FIELD_API absl::optional<local_index_t>
        constant_integer_axis<2>(const std::array<Point<2>, 2>&);
        template VESSARI_FRAME_FIELD_API absl::optional<local_index_t>
        constant_integer_axis<3>(const std::array<Point<3>, 3>&);

        void ParameterizationContext::save_parameterization()
        {
            Logger::log_trace("[FrameFieldParameterization] Saving result");
            for (index_t vertex = 0; vertex < solid_.nb_vertices(); vertex++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    if (fixed_axes_[vertex][axis])
                    {
                        continue;
                    }
                    const auto pair =
                        2 * static_cast<Eigen::Index>(pair_ids_[vertex][axis]);
                    vertex_parameters_[vertex][axis] =
                        std::atan2(free_solution_[pair + 1], free_solution_[pair]) /
                        two_pi;
                }
            }
            const auto& facets = solid_.facets();
            for (index_t facet = 0; facet < facets.nb_facets(); facet++)
            {
                singular_facets_[facet] =
                    is_matching_singular(facet) || is_jump_singular(facet);
            }
            insert_component_attributes(brep_.blocks(), impl_.block_attributes);
            save_block_singularities();
            save_block_parameters();
            insert_component_attributes(brep_.surfaces(), impl_.surface_attributes);
            save_surface_parameters();
            insert_component_attributes(brep_.lines(), impl_.line_attributes);
            save_line_parameters();
        }

        bool ParameterizationContext::is_matching_singular(index_t facet) const
        {
            const auto vertices = solid_.facets().facet_vertices(facet);
            return detail::is_matching_singular(
                {{&edge_matchings_[directed_edge(vertices[0], vertices[1])],
                  &edge_matchings_[directed_edge(vertices[1], vertices[2])],
                  &edge_matchings_[directed_edge(vertices[2], vertices[0])]}});
        }

        bool ParameterizationContext::is_jump_singular(index_t facet) const
        {
            const auto vertices = solid_.facets().facet_vertices(facet);
            const auto& matching =
                edge_matchings_[directed_edge(vertices[0], vertices[1])];
            const auto jump01 = edge_integer_jump(vertices[0], vertices[1]);
            const auto jump12 =
                matching.apply(edge_integer_jump(vertices[1], vertices[2]));
            const auto jump02 = edge_integer_jump(vertices[0], vertices[2]);
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                if (std::fabs(jump01[axis] + jump12[axis] - jump02[axis]) > 1e-6)
                {
                    return true;
                }
            }
            return false;
        }

        ParameterizationContext::ReachedParameters ParameterizationContext::reach(
            index_t vertex_a, index_t vertex_b) const
        {
            const auto edge = directed_edge(vertex_a, vertex_b);
            const auto& offset = edge_offsets_[edge];
            ReachedParameters reached;
            reached.matched = edge_matchings_[edge].apply(vertex_parameters_[vertex_b]);
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                reached.jump[axis] = vertex_parameters_[vertex_a][axis] -
                                     reached.matched[axis] + offset[axis];
            }
            reached.jump = round_values(reached.jump);
            return reached;
        }

        std::array<double, 3> ParameterizationContext::edge_integer_jump(
            index_t vertex_a, index_t vertex_b) const
        {
            return reach(vertex_a, vertex_b).jump;
        }

        void ParameterizationContext::save_block_singularities()
        {
            const auto& solid_facets = solid_.facets();
            for (const auto& block : brep_.blocks())
            {
                auto& flags = *impl_.block_attributes.at(block.id()).singularities;
                const auto unique = mesh_unique_vertices(brep_, block);
                const auto& facets = block.get_mesh().facets();
                for (index_t facet = 0; facet < facets.nb_facets(); facet++)
                {
                    auto vertices = facets.facet_vertices(facet);
                    for (auto& vertex : vertices)
                    {
                        vertex = unique[vertex];
                    }
                    const auto merged =
                        solid_facets.facet_from_vertices(vertices).value();
                    flags.set_value(facet, singular_facets_[merged]);
                }
            }
        }

        void ParameterizationContext::save_block_parameters()
        {
            for (const auto& block : brep_.blocks())
            {
                const auto& attributes = impl_.block_attributes.at(block.id());
                const auto unique = mesh_unique_vertices(brep_, block);
                const auto& mesh = block.get_mesh();
                const auto singular = singular_tetrahedra(mesh, *attributes.singularities);
                for (index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
                     tetrahedron++)
                {
                    if (singular[tetrahedron])
                    {
                        continue;
                    }
                    attributes.corner_parameters->set_value(
                        tetrahedron,
                        tetrahedron_corner_parameters(unique, mesh, tetrahedron));
                }
            }
        }

        CornerParameters<3> ParameterizationContext::tetrahedron_corner_parameters(
            const std::vector<index_t>& unique_vertices, const SolidMesh<3>& mesh,
            index_t tetrahedron) const
        {
            // Every corner in the chart of local vertex 0: its matched
            // parameters shifted next to vertex 0's plus the predicted change.
            const auto first = unique_vertices[mesh.polyhedron_vertex({tetrahedron, 0})];
            CornerParameters<3> corners;
            corners[0] = Point<3>{vertex_parameters_[first]};
            for (local_index_t k = 1; k < 4; k++)
            {
                const auto other =
                    unique_vertices[mesh.polyhedron_vertex({tetrahedron, k})];
                const auto reached = reach(first, other);
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    corners[k].set_value(axis,
                                         reached.matched[axis] + reached.jump[axis]);
                }
            }
            return corners;
        }

        void ParameterizationContext::save_surface_parameters()
        {
            absl::flat_hash_map<uuid, std::vector<bool>> singular_block_tetrahedra;
            for (const auto& block : brep_.blocks())
            {
                singular_block_tetrahedra.emplace(
                    block.id(),
                    singular_tetrahedra(block.get_mesh(),
                                        *impl_.block_attributes.at(block.id()).singularities));
            }
            for (const auto& surface : brep_.surfaces())
            {
                const auto& attributes = impl_.surface_attributes.at(surface.id());
                std::vector<const Block<3>*> candidates;
                for (const auto& block : brep_.incidences(surface))
                {
                    candidates.push_back(&block);
                }
                for (const auto& block : brep_.embedding_blocks(surface))
                {
                    candidates.push_back(&block);
                }
                const auto& mesh = surface.get_mesh();
                for (index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++)
                {
                    attributes.singularities->set_value(polygon, true);
                    for (const auto* block : candidates)
                    {
                        const auto& block_attributes =
                            impl_.block_attributes.at(block->id());
                        const auto& block_mesh = block->get_mesh();
                        const auto& singular = singular_block_tetrahedra.at(block->id());
                        const auto facets = block_vertices_from_surface_polygon(
                            brep_, *block, surface, polygon);
                        const auto entry = std::find_if(
                            facets.begin(), facets.end(),
                            [&](const BlockPolyhedronFacet& facet)
                            {
                                return !singular[facet.polyhedron_facet.polyhedron_id];
                            });
                        if (entry == facets.end())
                        {
                            continue;
                        }
                        const auto tetrahedron = entry->polyhedron_facet.polyhedron_id;
                        const auto& parameters =
                            block_attributes.corner_parameters->value(tetrahedron);
                        std::array<Point<3>, 3> corners;
                        for (local_index_t j = 0; j < 3; j++)
                        {
                            corners[j] =
                                parameters[block_mesh
                                               .vertex_in_polyhedron(tetrahedron,
                                                                     entry->vertices[j])
                                               .value()];
                        }
                        const auto axis = constant_integer_axis<3>(corners);
                        if (!axis)
                        {
                            continue;
                        }
                        // The two other axes, in cyclic order after the constant one.
                        const local_index_t u = (*axis + 1) % 3;
                        const local_index_t w = (*axis + 2) % 3;
                        CornerParameters<2> reduced;
                        for (local_index_t j = 0; j < 3; j++)
                        {
                            reduced[j] =
                                Point<2>{{corners[j].value(u), corners[j].value(w)}};
                        }
                        attributes.corner_parameters->set_value(polygon, reduced);
                        attributes.singularities->set_value(polygon, false);
                        break;
                    }
                }
            }
        }

        void ParameterizationContext::save_line_parameters()
        {
            for (const auto& line : brep_.lines())
            {
                const auto& attributes = impl_.line_attributes.at(line.id());
                std::vector<const Surface<3>*> candidates;
                for (const auto& surface : brep_.incidences(line))
                {
                    candidates.push_back(&surface);
                }
                for (const auto& surface : brep_.embedding_surfaces(line))
                {
                    candidates.push_back(&surface);
                }
                const auto& mesh = line.get_mesh();
                for (index_t edge = 0; edge < mesh.nb_edges(); edge++)
                {
                    attributes.singularities->set_value(edge, true);
                    for (const auto* surface : candidates)
                    {
                        const auto& surface_attributes =
                            impl_.surface_attributes.at(surface->id());
                        const auto& surface_mesh = surface->get_mesh();
                        const auto edges =
                            surface_vertices_from_line_edge(brep_, *surface, line, edge);
                        const auto entry = std::find_if(
                            edges.begin(), edges.end(),
                            [&](const SurfacePolygonEdge& polygon_edge)
                            {
                                return !surface_attributes.singularities->value(
                                    polygon_edge.polygon_edge.polygon_id);
                            });
                        if (entry == edges.end())
                        {
                            continue;
                        }
                        const auto polygon = entry->polygon_edge.polygon_id;
                        const auto& parameters =
                            surface_attributes.corner_parameters->value(polygon);
                        std::array<Point<2>, 2> corners;
                        bool on_polygon{true};
                        for (local_index_t j = 0; j < 2; j++)
                        {
                            local_index_t k{0};
                            while (k < 3 && surface_mesh.polygon_vertex({polygon, k}) !=
                                                entry->vertices[j])
                            {
                                k++;
                            }
                            // An end that is none of the polygon's corners
                            // gives no value from this Surface.
                            on_polygon = on_polygon && k < 3;
                            corners[j] = parameters[k < 3 ? k : 0];
                        }
                        const auto axis = on_polygon ? constant_integer_axis<2>(corners)
                                                     : absl::nullopt;
                        if (!axis)
                        {
                            continue;
                        }
                        const local_index_t kept = 1 - *axis;
                        attributes.corner_parameters->set_value(
                            edge, {{Point<1>{{corners[0].value(kept)}},
                                    Point<1>{{corners[1].value(kept)}}}});
                        attributes.singularities->set_value(edge, false);
                        break;
                    }
                }
            }
        }
    }  // namespace detail
}  // namespace orvel
