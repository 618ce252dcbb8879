/*
 * Converts the solved parameterization into stored per-element results on the BRep components.
 * save_parameterization drives it in a fixed order: free vertex axes are read from paired solution
 * entries as turn fractions, and every directed solid edge gets an integer jump. Solid facets are
 * indexed by their sorted vertex triple and flagged when matchings or jumps around them do not
 * close. Block facet flags and tetrahedron corners are written next, then Surface polygon corners
 * taken from Block tetrahedra, then Line edge corners taken from Surface polygons. Each stage
 * reads what an earlier one stored: edge_jumps_, facet_index_, singular_facets_,
 * singular_block_tetrahedra_ (kept in brep_.blocks() order) and the attribute maps in impl_, with
 * components matched to solid elements through BRep unique vertices.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "frame_field/detail/parameterization_context.h"
#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"
#include "platform/model/block_polyhedron_facet.h"
#include "platform/model/surface_polygon_edge.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // Divides an atan2 angle into a fraction of one turn, so a free axis value lands in
            // [-0.5, 0.5].
            constexpr double two_pi = 6.283185307179586;
            // Every parameterization attribute is created with the word 0x0001.
            const AttributeProperties attribute_properties{true, false};

            // Returns the attribute already registered under name, or creates it with the default
            // Value{} and the shared attribute_properties.
            template <typename Value>
            std::shared_ptr<VariableAttribute<Value>> find_or_create(
                AttributeManager& manager, const char* name)
            {
                return manager.find_or_create_attribute<VariableAttribute, Value>(
                    name, Value{}, attribute_properties);
            }

            // Blocks split the two attributes: corner parameters per tetrahedron on the polyhedron
            // manager, singular flags per facet on the facet manager.
            ComponentAttributes<3> create_attributes(const SolidMesh<3>& mesh)
            {
                ComponentAttributes<3> attributes;
                attributes.corner_parameters = find_or_create<CornerParameters<3>>(
                    mesh.polyhedron_attribute_manager(),
                    corner_parameters_attribute_name);
                // Facets are enabled before facets() is read, as the singular flags live on the
                // facet attribute manager.
                mesh.enable_facets();
                attributes.singularities =
                    find_or_create<bool>(mesh.facets().facet_attribute_manager(),
                                         singularities_attribute_name);
                return attributes;
            }

            // Surfaces and Lines keep both attributes on their elements.
            template <index_t dimension>
            ComponentAttributes<dimension> create_element_attributes(AttributeManager& manager)
            {
                ComponentAttributes<dimension> attributes;
                attributes.corner_parameters = find_or_create<CornerParameters<dimension>>(
                    manager, corner_parameters_attribute_name);
                attributes.singularities =
                    find_or_create<bool>(manager, singularities_attribute_name);
                return attributes;
            }

            // Surface results are kept per polygon, with corner points of dimension 2.
            ComponentAttributes<2> create_attributes(const SurfaceMesh<3>& mesh)
            {
                return create_element_attributes<2>(mesh.polygon_attribute_manager());
            }

            // Line results are kept per edge, with corner points of dimension 1.
            ComponentAttributes<1> create_attributes(const EdgedCurve<3>& mesh)
            {
                return create_element_attributes<1>(mesh.edge_attribute_manager());
            }

            /// Gives every component of the range a record, unless it has one.
            template <typename Range, typename Map>
            void insert_component_attributes(const Range& components, Map& attributes)
            {
                for (const auto& component : components)
                {
                    if (!attributes.contains(component.id()))
                    {
                        // The create_attributes overload is chosen by the component's mesh type:
                        // SolidMesh for Blocks, SurfaceMesh for Surfaces, EdgedCurve for Lines.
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
                // Indexed by component mesh vertex; entries may be NO_ID, which later code checks
                // for and treats as a vertex with no unique vertex.
                std::vector<index_t> unique(mesh.nb_vertices());
                for (index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++)
                {
                    unique[vertex] = brep.unique_vertex({id, vertex});
                }
                return unique;
            }

            /// Sorts three indices in place.
            void sort_triple(std::array<index_t, 3>& triple)
            {
                // Compare-swap of slots i < j: the smaller value goes to i. Three of them sort any
                // triple, e.g. {3, 2, 1} becomes {2, 3, 1}, then {2, 1, 3}, then {1, 2, 3}.
                const auto order = [&triple](std::size_t i, std::size_t j)
                {
                    const auto low = std::min(triple[i], triple[j]);
                    triple[j] = std::max(triple[i], triple[j]);
                    triple[i] = low;
                };
                order(0, 1);
                order(1, 2);
                order(0, 1);
            }

            /// std::round (halves away from zero, signed zeros and NaN kept),
            /// computed inline: the library call weighs on the loops over
            /// every edge and tetrahedron.
            double round_half_away(double value)
            {
                // 2^52: from there on every double is an integer.
                if (!(std::fabs(value) < 4503599627370496.))
                {
                    // Magnitudes from 2^52 up and infinities are integral already, and NaN fails
                    // the comparison, so all come back unchanged.
                    return value;
                }
                // Truncation, then x - t is exact and |x - t| < 1.
                const double truncated =
                    std::copysign(static_cast<double>(static_cast<std::int64_t>(value)), value);
                // The int64 cast is in range since |value| < 2^52. Example: 2.5 truncates to 2,
                // the remainder 0.5 reaches the threshold, giving 3; -2.5 gives -3; -0.3 truncates
                // to -0.0 and stays there.
                return std::fabs(value - truncated) >= 0.5 ? truncated + std::copysign(1., value)
                                                           : truncated;
            }

            // Rounds each of the three components of an edge jump.
            std::array<double, 3> round_values(const std::array<double, 3>& values)
            {
                return {{round_half_away(values[0]), round_half_away(values[1]),
                         round_half_away(values[2])}};
            }
        }  // namespace

        // Reduces each FrameMatching to its AxisMatching form and runs the bit-packed composition
        // test below.
        bool is_matching_singular(const std::array<const FrameMatching*, 3>& matchings)
        {
            const AxisMatching m0{*matchings[0]};
            const AxisMatching m1{*matchings[1]};
            const AxisMatching m2{*matchings[2]};
            return is_matching_singular({{&m0, &m1, &m2}});
        }

        bool is_matching_singular(const std::array<const AxisMatching*, 3>& matchings)
        {
            // The frame form of FrameMatching::apply, from the identity: every
            // carried direction is a unit axis vector, possibly reversed, so
            // it is held exactly as 3 bits (axis, and 4 when reversed) at bit
            // 3d for direction d. A diagonal entry is off by more than 1e-6
            // exactly when some direction d is not +e_d.
            constexpr unsigned identity{0u | (1u << 3) | (2u << 6)};
            // carried is the signed permutation composed so far; matchings are applied in array
            // order, which is the order of the triangle's directed edges.
            unsigned carried{identity};
            for (const auto* matching : matchings)
            {
                unsigned next{identity};
                for (local_index_t i = 0; i < 3; i++)
                {
                    // Slot i's direction, flipped by bit 4 when axis i is reversed, moves to slot
                    // axis[i]. Example: with axis {1, 0, 2} and all signs positive, the identity
                    // slots (0, 1, 2) become (1, 0, 2).
                    const unsigned direction =
                        ((carried >> (3 * i)) & 7u) ^ (matching->sign[i] < 0 ? 4u : 0u);
                    const unsigned shift = 3u * matching->axis[i];
                    next = (next & ~(7u << shift)) | (direction << shift);
                }
                carried = next;
            }
            // Example: applying that swap three times gives (1, 0, 2), then (0, 1, 2), then (1, 0,
            // 2), which differs from identity, so the triangle is singular; two swaps and an
            // identity matching would give identity and not be.
            return carried != identity;
        }

        template <index_t dimension>
        absl::optional<local_index_t> constant_integer_axis(
            const std::array<Point<dimension>, dimension>& corners)
        {
            // Returns the first axis along which every corner sits within 1e-6 of one shared
            // integer. Example: corners (2.0000001, 0.3) and (1.9999999, 0.7) give axis 0, both
            // rounding to 2 with error 1e-7; corners (0.3, 1) and (0.7, 1) give axis 1.
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const double integer = std::round(corners[0].value(axis));
                bool constant{true};
                for (const auto& corner : corners)
                {
                    const double value = corner.value(axis);
                    const double rounded = std::round(value);
                    // A NaN value fails the first test and a corner near a different integer fails
                    // the second; either ends the check of this axis.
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
            // No constant axis: callers then try their next candidate.
            return absl::nullopt;
        }

        // Instantiated for the 2D Surface corners read by save_line_parameters and the 3D Block
        // corners read by save_surface_parameters.
        template absl::optional<local_index_t>
        constant_integer_axis<2>(const std::array<Point<2>, 2>&);
        template absl::optional<local_index_t>
        constant_integer_axis<3>(const std::array<Point<3>, 3>&);

        // Stages run in dependency order: vertex parameters feed edge jumps, jumps and matchings
        // feed the singular facet flags, and the component savers read all of these plus
        // facet_index_.
        void ParameterizationContext::save_parameterization()
        {
            Logger::log_trace("[FrameFieldParameterization] Saving result");
            // Every loop below writes only the element of its index: they run
            // on several threads.
            for_each_index(solid_.nb_vertices(),
                           [this](index_t vertex)
                           {
                               for (local_index_t axis = 0; axis < 3; axis++)
                               {
                                   // Fixed axes keep the value already in vertex_parameters_; only
                                   // free axes come from the solution.
                                   if (fixed_axes_[vertex][axis])
                                   {
                                       continue;
                                   }
                                   // Each free axis owns two solution entries, at 2k and 2k + 1,
                                   // read as the x and y of an angle. Example: entries (0, 1) give
                                   // atan2(1, 0) = pi/2, stored as 0.25.
                                   const auto pair =
                                       2 * static_cast<Eigen::Index>(pair_ids_[vertex][axis]);
                                   vertex_parameters_[vertex][axis] =
                                       std::atan2(free_solution_[pair + 1],
                                                  free_solution_[pair]) /
                                       two_pi;
                               }
                           });
            // Every facet test and tetrahedron reads the jumps of its edges.
            const auto& edges = solid_.edges();
            // Two slots per solid edge: 2e for edge_vertices[0] to [1], 2e + 1 for the reverse,
            // indexed like edge_matchings_ and edge_offsets_, so xor 1 reverses a directed edge.
            edge_jumps_.resize(2 * static_cast<std::size_t>(edges.nb_edges()));
            for_each_index(edges.nb_edges(),
                           [&](index_t edge)
                           {
                               const auto& vertices = edges.edge_vertices(edge);
                               // Each direction uses its own matching and offset slot; slot 2e + 1
                               // passes the two vertices swapped.
                               edge_jumps_[2 * edge] =
                                   edge_integer_jump(vertices[0], vertices[1], 2 * edge);
                               edge_jumps_[2 * edge + 1] =
                                   edge_integer_jump(vertices[1], vertices[0], 2 * edge + 1);
                           });
            const auto& facets = solid_.facets();
            // Vertex triples are sorted so a facet can be found from its vertices in any order, as
            // merged_facet and the Surface search do.
            std::vector<std::array<index_t, 3>> sorted_facets(facets.nb_facets());
            for_each_index(facets.nb_facets(),
                           [&](index_t facet)
                           {
                               const auto vertices = facets.facet_vertices(facet);
                               auto& sorted = sorted_facets[facet];
                               sorted = {{vertices[0], vertices[1], vertices[2]}};
                               sort_triple(sorted);
                           });
            // Built before the Block and Surface savers call merged_facet or facet_index_.find.
            facet_index_.build(solid_.nb_vertices(), facets.nb_facets(),
                               [&sorted_facets](index_t facet) { return sorted_facets[facet]; });
            for_each_index(facets.nb_facets(),
                           [&](index_t facet)
                           {
                               const auto vertices = facets.facet_vertices(facet);
                               const std::array<index_t, 3> directed_edges{
                                   {directed_edge(vertices[0], vertices[1]),
                                    directed_edge(vertices[1], vertices[2]),
                                    directed_edge(vertices[2], vertices[0])}};
                               // A facet is flagged when composing the matchings of its three
                               // directed edges does not give the identity, or when its integer
                               // jumps do not add up around it; the jump test runs only when the
                               // matching test passes.
                               singular_facets_[facet] = is_matching_singular(directed_edges) ||
                                                         is_jump_singular(directed_edges);
                           });
            // Attributes are created before each saver reads them with at(). Block singularities
            // come first because save_block_parameters derives singular tetrahedra from them;
            // Surfaces need Block corners and singular_block_tetrahedra_; Lines need the Surface
            // results.
            insert_component_attributes(brep_.blocks(), impl_.block_attributes);
            save_block_singularities();
            save_block_parameters();
            insert_component_attributes(brep_.surfaces(), impl_.surface_attributes);
            save_surface_parameters();
            insert_component_attributes(brep_.lines(), impl_.line_attributes);
            save_line_parameters();
        }

        // The three directed edges are u0->u1, u1->u2 and u2->u0 of one facet, composed in that
        // order.
        bool ParameterizationContext::is_matching_singular(
            const std::array<index_t, 3>& directed_edges) const
        {
            return detail::is_matching_singular(
                {{&edge_matchings_[directed_edges[0]], &edge_matchings_[directed_edges[1]],
                  &edge_matchings_[directed_edges[2]]}});
        }

        // Going u0->u1 then u1->u2 (its jump brought into u0's chart by the u0->u1 matching) must
        // equal going u0->u2 directly. Example: jump01 (1, 0, 0), matched jump12 (0, 1, 0) and
        // jump02 (1, 1, 0) close; jump02 (1, 0, 0) leaves 1 on axis 1, so the facet is singular.
        bool ParameterizationContext::is_jump_singular(
            const std::array<index_t, 3>& directed_edges) const
        {
            const auto& matching = edge_matchings_[directed_edges[0]];
            const auto& jump01 = edge_jumps_[directed_edges[0]];
            const auto jump12 = matching.apply(edge_jumps_[directed_edges[1]]);
            // u0 -> u2 is the edge u2 -> u0 taken the other way.
            const auto& jump02 = edge_jumps_[directed_edges[2] ^ 1];
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                // The jumps are rounded integers, so 1e-6 only absorbs floating error.
                if (std::fabs(jump01[axis] + jump12[axis] - jump02[axis]) > 1e-6)
                {
                    return true;
                }
            }
            return false;
        }

        std::array<double, 3> ParameterizationContext::edge_integer_jump(
            index_t vertex_a, index_t vertex_b, index_t directed_edge) const
        {
            // vertex_b's parameters are moved into vertex_a's frame by the directed edge's
            // matching before the difference is taken.
            const auto matched = edge_matchings_[directed_edge].apply(vertex_parameters_[vertex_b]);
            const auto& offset = edge_offsets_[directed_edge];
            std::array<double, 3> jump;
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                jump[axis] = vertex_parameters_[vertex_a][axis] - matched[axis] + offset[axis];
            }
            // Rounding keeps the whole number of seam crossings. Example: vertex_a at 0.45,
            // matched vertex_b at -0.45 and offset 0 give 0.9, rounded to a jump of 1.
            return round_values(jump);
        }

        ParameterizationContext::ReachedParameters ParameterizationContext::reach(
            index_t vertex_b, index_t directed_edge) const
        {
            // Reads edge_jumps_, so it is meaningful only after save_parameterization has filled
            // them; matched plus jump places vertex_b in the chart of the edge's first vertex.
            return {edge_matchings_[directed_edge].apply(vertex_parameters_[vertex_b]),
                    edge_jumps_[directed_edge]};
        }

        template <typename Vertices>
        absl::optional<index_t> ParameterizationContext::merged_facet(
            const Vertices& mesh_vertices, const std::vector<index_t>& unique_vertices) const
        {
            // Only triangles can match a solid facet; other polygons give nullopt.
            if (mesh_vertices.size() != 3)
            {
                return absl::nullopt;
            }
            // Component vertices are mapped to unique vertices and sorted the same way
            // facet_index_ was built, so the lookup ignores vertex order.
            std::array<index_t, 3> sorted{{unique_vertices[mesh_vertices[0]],
                                           unique_vertices[mesh_vertices[1]],
                                           unique_vertices[mesh_vertices[2]]}};
            sort_triple(sorted);
            return facet_index_.find(sorted);
        }

        void ParameterizationContext::save_block_singularities()
        {
            for (const auto& block : brep_.blocks())
            {
                // at() requires insert_component_attributes to have run for blocks.
                auto& flags = *impl_.block_attributes.at(block.id()).singularities;
                const auto unique = mesh_unique_vertices(brep_, block);
                const auto& facets = block.get_mesh().facets();
                for_each_index(facets.nb_facets(),
                               [&](index_t facet)
                               {
                                   // Requires every Block facet to map to a merged solid facet,
                                   // since value() is taken directly.
                                   const auto merged =
                                       merged_facet(facets.facet_vertices(facet), unique).value();
                                   flags.set_value(facet, singular_facets_[merged] != 0);
                               });
            }
        }

        void ParameterizationContext::save_block_parameters()
        {
            // Cleared, then pushed once per Block in brep_.blocks() order, so index b matches the
            // blocks vector built in save_surface_parameters.
            singular_block_tetrahedra_.clear();
            for (const auto& block : brep_.blocks())
            {
                const auto& attributes = impl_.block_attributes.at(block.id());
                const auto unique = mesh_unique_vertices(brep_, block);
                const auto& mesh = block.get_mesh();
                // Computed from the facet flags just written by save_block_singularities.
                singular_block_tetrahedra_.push_back(
                    singular_tetrahedra(mesh, *attributes.singularities));
                const auto& singular = singular_block_tetrahedra_.back();
                auto& corner_parameters = *attributes.corner_parameters;
                for_each_index(mesh.nb_polyhedra(),
                               [&](index_t tetrahedron)
                               {
                                   // Singular tetrahedra keep whatever corner parameters their
                                   // attribute already held.
                                   if (!singular[tetrahedron])
                                   {
                                       corner_parameters.set_value(
                                           tetrahedron, tetrahedron_corner_parameters(
                                                            unique, mesh, tetrahedron));
                                   }
                               });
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
            // Example: vertex 0 at 0.45 on an axis and a neighbour at -0.45 with identity matching
            // and jump 1 give that corner 0.55, so the tetrahedron's corners stay contiguous
            // across the seam.
            corners[0] = Point<3>{vertex_parameters_[first]};
            for (local_index_t k = 1; k < 4; k++)
            {
                const auto other =
                    unique_vertices[mesh.polyhedron_vertex({tetrahedron, k})];
                // Relies on first and other being joined by a solid edge, as two vertices of one
                // tetrahedron are.
                const auto reached = reach(other, directed_edge(first, other));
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
            // For each Surface polygon and candidate Block, the first facet of
            // a Block tetrahedron without flagged facet on the polygon (the
            // entry that block_vertices_from_surface_polygon would list first
            // among those of non-singular tetrahedra) is found for all
            // polygons at once: a polygon of three distinct unique vertices
            // lies on the Block facets with the same merged-solid facet.
            // Other polygons ask the platform.
            absl::flat_hash_map<uuid, index_t> block_indices;
            // blocks follows brep_.blocks(), the same order as singular_block_tetrahedra_, so one
            // candidate index selects both.
            std::vector<const Block<3>*> blocks;
            for (const auto& block : brep_.blocks())
            {
                block_indices.emplace(block.id(), static_cast<index_t>(blocks.size()));
                blocks.push_back(&block);
            }
            struct SurfaceSearch
            {
                const Surface<3>* surface;
                std::vector<index_t> candidates;
                std::vector<index_t> unique_vertices;
                // Merged facet of each polygon; NO_ID when the polygon is
                // on no merged facet, searched_by_platform when it is not
                // three distinct unique vertices.
                std::vector<index_t> polygon_facets;
                // Per candidate, per polygon: the first free entry.
                std::vector<std::vector<PolyhedronFacet>> entries;
            };
            // Second marker just below NO_ID; the later test facet < searched_by_platform treats
            // both markers as above every real facet index.
            constexpr index_t searched_by_platform = NO_ID - 1;
            std::vector<SurfaceSearch> searches;
            // (surface, candidate) pairs of every Block.
            std::vector<std::vector<std::pair<index_t, index_t>>> block_uses(blocks.size());
            for (const auto& surface : brep_.surfaces())
            {
                SurfaceSearch search;
                search.surface = &surface;
                // Incident Blocks are listed before embedding Blocks; the final pass takes the
                // first candidate that gives a result.
                for (const auto& block : brep_.incidences(surface))
                {
                    search.candidates.push_back(block_indices.at(block.id()));
                }
                for (const auto& block : brep_.embedding_blocks(surface))
                {
                    search.candidates.push_back(block_indices.at(block.id()));
                }
                const auto& mesh = surface.get_mesh();
                search.unique_vertices = mesh_unique_vertices(brep_, surface);
                search.polygon_facets.resize(mesh.nb_polygons());
                for (index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++)
                {
                    const auto vertices = mesh.polygon_vertices(polygon);
                    auto& facet = search.polygon_facets[polygon];
                    // Default is the platform search; only triangles with three distinct, known
                    // unique vertices are looked up here.
                    facet = searched_by_platform;
                    if (vertices.size() != 3)
                    {
                        continue;
                    }
                    std::array<index_t, 3> sorted{{search.unique_vertices[vertices[0]],
                                                   search.unique_vertices[vertices[1]],
                                                   search.unique_vertices[vertices[2]]}};
                    sort_triple(sorted);
                    // After sorting, unequal neighbours mean three distinct vertices, and checking
                    // the largest, sorted[2], against NO_ID relies on NO_ID sorting last.
                    if (sorted[0] != sorted[1] && sorted[1] != sorted[2] && sorted[2] != NO_ID)
                    {
                        // NO_ID here marks a distinct triangle with no merged facet; its entries
                        // stay at the default, which the final pass skips for every candidate.
                        facet = facet_index_.find(sorted).value_or(NO_ID);
                    }
                }
                search.entries.resize(search.candidates.size());
                // block_uses lets each Block be scanned once for all Surfaces that name it.
                for (index_t c = 0; c < search.candidates.size(); c++)
                {
                    block_uses[search.candidates[c]].emplace_back(
                        static_cast<index_t>(searches.size()), c);
                }
                searches.push_back(std::move(search));
            }

            // first_entries[merged facet]: the first free entry of the Block
            // being scanned; reset after each Block.
            std::vector<PolyhedronFacet> first_entries(solid_.facets().nb_facets());
            // Marks unique solid vertices on the polygons of the Surfaces using the current Block;
            // cleared again after each Block.
            std::vector<bool> on_polygons(solid_.nb_vertices(), false);
            for (index_t b = 0; b < blocks.size(); b++)
            {
                // A Block that no Surface names is never scanned.
                if (block_uses[b].empty())
                {
                    continue;
                }
                // Only tetrahedra with three vertices on the polygons of
                // interest can have a facet on one of them.
                for (const auto& use : block_uses[b])
                {
                    for (const auto unique : searches[use.first].unique_vertices)
                    {
                        if (unique != NO_ID)
                        {
                            on_polygons[unique] = true;
                        }
                    }
                }
                const auto& mesh = blocks[b]->get_mesh();
                const auto unique = mesh_unique_vertices(brep_, *blocks[b]);
                const auto& singular = singular_block_tetrahedra_[b];
                // Merged facets set during this Block's scan, so only those first_entries need
                // resetting.
                std::vector<index_t> found;
                for (index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra(); tetrahedron++)
                {
                    // Singular tetrahedra are skipped, as the platform path also skips them.
                    if (singular[tetrahedron])
                    {
                        continue;
                    }
                    index_t nb_on_polygons{0};
                    for (const auto vertex : mesh.polyhedron_vertices(tetrahedron))
                    {
                        nb_on_polygons += unique[vertex] != NO_ID && on_polygons[unique[vertex]];
                    }
                    // Fewer than three marked vertices means no facet of this tetrahedron can lie
                    // on a searched polygon.
                    if (nb_on_polygons < 3)
                    {
                        continue;
                    }
                    const auto facets = mesh.polyhedron_facets_vertices(tetrahedron);
                    for (local_index_t f = 0; f < facets.size(); f++)
                    {
                        const auto merged = merged_facet(facets[f], unique);
                        // Tetrahedra and their facets are scanned in increasing order and only an
                        // unset slot is written, so the lowest free tetrahedron wins per merged
                        // facet.
                        if (merged && first_entries[*merged].polyhedron_id == NO_ID)
                        {
                            first_entries[*merged] = PolyhedronFacet{tetrahedron, f};
                            found.push_back(*merged);
                        }
                    }
                }
                for (const auto& use : block_uses[b])
                {
                    auto& search = searches[use.first];
                    auto& entries = search.entries[use.second];
                    entries.resize(search.polygon_facets.size());
                    for (index_t polygon = 0; polygon < entries.size(); polygon++)
                    {
                        const auto facet = search.polygon_facets[polygon];
                        // Only real merged facets are copied; NO_ID and searched_by_platform
                        // polygons keep the default entry.
                        if (facet < searched_by_platform)
                        {
                            entries[polygon] = first_entries[facet];
                        }
                    }
                    for (const auto unique_vertex : search.unique_vertices)
                    {
                        if (unique_vertex != NO_ID)
                        {
                            // Clearing just the vertices that were marked leaves on_polygons all
                            // false for the next Block without a full reset.
                            on_polygons[unique_vertex] = false;
                        }
                    }
                }
                for (const auto facet : found)
                {
                    // Restored to the default so the next Block's scan sees every slot unset.
                    first_entries[facet] = PolyhedronFacet{};
                }
            }

            for (const auto& search : searches)
            {
                const auto& surface = *search.surface;
                const auto& attributes = impl_.surface_attributes.at(surface.id());
                const auto& mesh = surface.get_mesh();
                for (index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++)
                {
                    // A polygon stays flagged, with corner parameters left as they were, unless
                    // some candidate gives a constant integer axis.
                    attributes.singularities->set_value(polygon, true);
                    for (index_t c = 0; c < search.candidates.size(); c++)
                    {
                        const auto& block = *blocks[search.candidates[c]];
                        const auto& block_attributes = impl_.block_attributes.at(block.id());
                        const auto& block_mesh = block.get_mesh();
                        // The entry's tetrahedron and its Block vertices, in
                        // the polygon's vertex order.
                        PolyhedronFacet entry;
                        std::array<index_t, 3> entry_vertices;
                        // Platform path for polygons not resolved to a merged facet.
                        if (search.polygon_facets[polygon] == searched_by_platform)
                        {
                            const auto& singular = singular_block_tetrahedra_[search.candidates[c]];
                            const auto facets =
                                block_vertices_from_surface_polygon(brep_, block, surface, polygon);
                            // First entry whose tetrahedron is not singular; a Block with none is
                            // passed over.
                            const auto free = std::find_if(
                                facets.begin(), facets.end(),
                                [&](const BlockPolyhedronFacet& facet)
                                { return !singular[facet.polyhedron_facet.polyhedron_id]; });
                            if (free == facets.end())
                            {
                                continue;
                            }
                            entry = free->polyhedron_facet;
                            std::copy_n(free->vertices.begin(), 3, entry_vertices.begin());
                        }
                        else
                        {
                            // Fast path: the entry found by the Block scan; NO_ID means no free
                            // tetrahedron of this Block has the facet.
                            entry = search.entries[c][polygon];
                            if (entry.polyhedron_id == NO_ID)
                            {
                                continue;
                            }
                            // Each polygon vertex matched with the facet
                            // vertex of its unique vertex.
                            const auto facet_vertices = block_mesh.polyhedron_facet_vertices(entry);
                            const auto unique = [&](index_t vertex) {
                                return brep_.unique_vertex({block.component_id(), vertex});
                            };
                            // The entry was matched through the same merged facet as the polygon,
                            // so these three unique vertices are the polygon's, and find gives the
                            // position of each.
                            const std::array<index_t, 3> facet_unique{{unique(facet_vertices[0]),
                                                                       unique(facet_vertices[1]),
                                                                       unique(facet_vertices[2])}};
                            for (local_index_t j = 0; j < 3; j++)
                            {
                                const auto target =
                                    search.unique_vertices[mesh.polygon_vertex({polygon, j})];
                                // entry_vertices[j] is the Block vertex under polygon corner j, so
                                // the corners follow the polygon's vertex order.
                                entry_vertices[j] = facet_vertices[static_cast<std::size_t>(
                                    std::find(facet_unique.begin(), facet_unique.end(), target) -
                                    facet_unique.begin())];
                            }
                        }
                        const auto tetrahedron = entry.polyhedron_id;
                        const auto& parameters =
                            block_attributes.corner_parameters->value(tetrahedron);
                        std::array<Point<3>, 3> corners;
                        for (local_index_t j = 0; j < 3; j++)
                        {
                            // Turns the Block vertex into its local corner within the tetrahedron
                            // to pick its parameters.
                            corners[j] =
                                parameters[block_mesh
                                               .vertex_in_polyhedron(tetrahedron, entry_vertices[j])
                                               .value()];
                        }
                        // The corners must share one integer value on some axis, lying on an
                        // integer plane of the parameterization; otherwise the next candidate is
                        // tried.
                        const auto axis = constant_integer_axis<3>(corners);
                        if (!axis)
                        {
                            continue;
                        }
                        // The two other axes, in cyclic order after the constant one.
                        const local_index_t u = (*axis + 1) % 3;
                        // Example: constant axis 1 keeps u = 2 and w = 0; axis 2 keeps u = 0 and w
                        // = 1.
                        const local_index_t w = (*axis + 2) % 3;
                        CornerParameters<2> reduced;
                        for (local_index_t j = 0; j < 3; j++)
                        {
                            reduced[j] =
                                Point<2>{{corners[j].value(u), corners[j].value(w)}};
                        }
                        attributes.corner_parameters->set_value(polygon, reduced);
                        attributes.singularities->set_value(polygon, false);
                        // The first successful candidate wins; later ones are not tried.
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
                // Incident Surfaces come before embedding Surfaces; the first giving a result
                // wins.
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
                    // Default flagged; cleared only when a Surface polygon gives a constant axis.
                    attributes.singularities->set_value(edge, true);
                    for (const auto* surface : candidates)
                    {
                        const auto& surface_attributes =
                            impl_.surface_attributes.at(surface->id());
                        const auto& surface_mesh = surface->get_mesh();
                        const auto edges =
                            surface_vertices_from_line_edge(brep_, *surface, line, edge);
                        // First polygon along the edge that save_surface_parameters left
                        // unflagged, so its corner parameters were written.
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
                            // Finds the polygon corner equal to edge end j among the first three
                            // polygon vertices.
                            while (k < 3 && surface_mesh.polygon_vertex({polygon, k}) !=
                                                entry->vertices[j])
                            {
                                k++;
                            }
                            // An end that is none of the polygon's corners
                            // gives no value from this Surface.
                            on_polygon = on_polygon && k < 3;
                            // Index 0 only keeps the read in range; that value is discarded when
                            // on_polygon is false.
                            corners[j] = parameters[k < 3 ? k : 0];
                        }
                        const auto axis = on_polygon ? constant_integer_axis<2>(corners)
                                                     : absl::nullopt;
                        if (!axis)
                        {
                            continue;
                        }
                        // With two axes the kept one is the other: constant axis 0 keeps axis 1
                        // and the reverse. Example: corners (3, 0.2) and (3, 0.8) store 0.2 and
                        // 0.8.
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
