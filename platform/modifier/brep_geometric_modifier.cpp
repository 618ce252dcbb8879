/*
 * Splits a mesh edge of a Block at a given point in every component mesh that shares it, keeping
 * split tetrahedra until clean(). split_edge turns the edge ends into unique vertices, finds each
 * Block, Surface and Line mesh holding both, collects and checks the elements on the edge, then
 * creates one unique vertex and, in each such component, one new vertex with interpolated
 * attributes plus the split elements and their adjacencies. Per-component state, a mesh builder
 * and a vertex-to-element index, is made on first use and kept across splits; split tetrahedra are
 * only flagged, and clean() deletes them, reports the mappings and drops all state.
 */
#include "platform/modifier/brep_geometric_modifier.h"

#include <absl/types/optional.h>

#include <algorithm>

#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/mesh/surface_mesh_builder.h"
#include "platform/model/brep_builder.h"
#include "platform/modifier/detail/vertex_elements.h"

namespace orvel
{
    namespace
    {
        constexpr const char* split_operation = "[BRepGeometricModifier::split_edge]";

        using Elements = detail::VertexElements::Elements;

        /// A component being edited: its builder and who uses each vertex.
        template <typename Builder>
        struct ComponentState
        {
            // around is built from the mesh once here and never rebuilt; the split functions
            // update it element by element as they replace elements, so it stops listing flagged
            // tetrahedra.
            template <typename VerticesOf>
            ComponentState(std::unique_ptr<Builder> mesh_builder, index_t nb_vertices,
                index_t nb_elements, VerticesOf vertices_of)
                : builder(std::move(mesh_builder)), around(nb_vertices, nb_elements, vertices_of)
            {
            }

            std::unique_ptr<Builder> builder;
            detail::VertexElements around;
        };

        // Blocks are the only components whose replaced elements are flagged: a split triangle or
        // line edge keeps its index as one of the halves.
        struct BlockState : ComponentState<SolidMeshBuilder<3>>
        {
            using ComponentState::ComponentState;
            /// One flag per polyhedron replaced by a split (may be shorter
            /// than the polyhedron count).
            std::vector<bool> inactive;
        };
        using SurfaceState = ComponentState<SurfaceMeshBuilder<3>>;
        using LineState = ComponentState<EdgedCurveBuilder<3>>;

        /// The elements around vertex a that also have vertex b.
        template <typename HasVertex>
        Elements elements_around_edge(
            const detail::VertexElements& around, index_t a, HasVertex has_b)
        {
            // Only elements around a are tested with has_b, rather than the whole mesh.
            Elements result;
            for (const auto element : around.elements(a))
            {
                if (has_b(element))
                {
                    result.push_back(element);
                }
            }
            return result;
        }

        /// Local index of a vertex in an element's vertex list.
        template <typename Vertices>
        local_index_t local_index(const Vertices& vertices, index_t vertex)
        {
            // A vertex missing from the list gives the list's size; callers pass ends of elements
            // taken from around the edge, which hold both.
            return static_cast<local_index_t>(
                std::find(vertices.begin(), vertices.end(), vertex) - vertices.begin());
        }

        /// Interpolates the double vertex attributes at the new vertex
        /// (others get their default value); positions are set already.
        void interpolate_vertex_attributes(
            const VertexSet& mesh, index_t a, index_t b, double t, index_t new_vertex)
        {
            // Weights (1 - t, t) on (a, b): t = 0 gives a's values and t = 1 b's; e.g. t = 0.25
            // gives 0.75 of a plus 0.25 of b.
            AttributeLinearInterpolation interpolation;
            interpolation.indices = {a, b};
            interpolation.lambdas = {1 - t, t};
            auto& manager = mesh.vertex_attribute_manager();
            for (const auto& name : manager.attribute_names())
            {
                // "points" is skipped so the position set by create_point is not replaced by the
                // interpolated one, which differs for a point off the segment.
                if (name != "points")
                {
                    manager.find_attribute_base(name)->interpolate_value(interpolation, new_vertex);
                }
            }
        }

        /// One component in which the edge (a, b) is split.
        template <typename State>
        struct PendingSplit
        {
            uuid component;
            State* state;
            // a and b are the edge ends in this component's own mesh numbering; elements holds
            // those around a that also have b, taken before this call changes anything.
            index_t a;
            index_t b;
            Elements elements;
        };
    } // namespace

    class BRepGeometricModifier::Impl
    {
    public:
        explicit Impl(BRep& brep) : brep_(brep), builder_(brep) {}

        bool is_tetrahedron_active(const Block3D& block, index_t tetrahedron) const
        {
            // A Block this modifier never split has no state and so no flagged tetrahedra.
            const auto found = blocks_.find(block.id());
            if (found == blocks_.end())
            {
                return true;
            }
            const auto& inactive = found->second->inactive;
            // The flags can be shorter than the mesh; any index past them counts as active.
            return tetrahedron >= inactive.size() || !inactive[tetrahedron];
        }

        EdgeSplitInfo split_edge(
            const Block3D& block, const std::array<index_t, 2>& edge, const Point3D& point)
        {
            const auto& mesh = block.mesh();
            // Rejects out-of-range ends and a degenerate edge before any lookup.
            if (edge[0] >= mesh.nb_vertices() || edge[1] >= mesh.nb_vertices()
                || edge[0] == edge[1])
            {
                throw QuenmarException{split_operation, " Invalid edge (", edge[0], ", ", edge[1],
                    ") of Block ", block.id().string(), " with ", mesh.nb_vertices(), " vertices"};
            }
            // Throws if either end has no unique vertex, since other components are matched
            // through unique vertices.
            const auto ua = unique_vertex(block, edge[0]);
            const auto ub = unique_vertex(block, edge[1]);

            // 1. Find what to split, in every component holding both ends;
            // nothing is changed before all checks pass.
            std::vector<PendingSplit<BlockState>> block_splits;
            std::vector<PendingSplit<SurfaceState>> surface_splits;
            std::vector<PendingSplit<LineState>> line_splits;
            // Every pair of component vertices, one from each unique vertex, that share a
            // component is a candidate copy of the edge there, the given Block included.
            const auto vertices_b = brep_.component_mesh_vertices(ub);
            for (const auto& va : brep_.component_mesh_vertices(ua))
            {
                for (const auto& vb : vertices_b)
                {
                    const auto& id = va.component_id.id();
                    if (id != vb.component_id.id())
                    {
                        continue;
                    }
                    const auto& type = va.component_id.type();
                    if (type == Block3D::component_type_static())
                    {
                        // block_state creates the component's builder and vertex index on first
                        // use, even when this pair turns out to have no element on the edge.
                        add_pending(block_splits, block_state(id), id, va.vertex, vb.vertex,
                            [&](index_t polyhedron) {
                                // A polyhedron has the edge when b is among its vertices; it came
                                // from a's list, so it already holds a.
                                return brep_.block(id)
                                    .mesh()
                                    .vertex_in_polyhedron(polyhedron, vb.vertex)
                                    .has_value();
                            });
                    }
                    else if (type == Surface3D::component_type_static())
                    {
                        add_pending(surface_splits, surface_state(id), id, va.vertex, vb.vertex,
                            [&](index_t polygon)
                            {
                                const auto vertices =
                                    brep_.surface(id).mesh().polygon_vertices(polygon);
                                return std::find(vertices.begin(), vertices.end(), vb.vertex)
                                       != vertices.end();
                            });
                    }
                    else if (type == Line3D::component_type_static())
                    {
                        add_pending(line_splits, line_state(id), id, va.vertex, vb.vertex,
                            [&](index_t line_edge)
                            {
                                const auto& ends = brep_.line(id).mesh().edge_vertices(line_edge);
                                // A line edge has b when either end is b; the other end is a,
                                // since the edge came from a's list.
                                return ends[0] == vb.vertex || ends[1] == vb.vertex;
                            });
                    }
                }
            }
            // Runs after all candidates are gathered and before the unique vertex is created, so a
            // throw leaves the meshes and unique vertices unchanged; states created above remain.
            check(block, edge, block_splits, surface_splits);

            // 2. One unique vertex, one new vertex and the split elements in
            // each component.
            EdgeSplitInfo info;
            // One unique vertex shared by every component's new vertex, so the split point is
            // identified across the model as the edge ends were.
            info.unique_vertex = builder_.create_unique_vertex();
            // Blocks, then Surfaces, then Lines: info.new_vertices lists the new component
            // vertices in that order.
            for (auto& split : block_splits)
            {
                const auto& component = brep_.block(split.component);
                // add_vertex is evaluated as an argument and gives m, the new mesh vertex the
                // split elements use.
                split_polyhedra(component.mesh(), split,
                    add_vertex(component, *split.state->builder, split, point, info));
            }
            for (auto& split : surface_splits)
            {
                const auto& component = brep_.surface(split.component);
                split_polygons(component.mesh(), split,
                    add_vertex(component, *split.state->builder, split, point, info));
            }
            for (auto& split : line_splits)
            {
                const auto& component = brep_.line(split.component);
                split_line_edges(component.mesh(), split,
                    add_vertex(component, *split.state->builder, split, point, info));
            }
            return info;
        }

        BRepCleanMappings clean()
        {
            BRepCleanMappings mappings;
            // Only Blocks flag replaced elements, so only they need deleting; Surface and Line
            // splits left their meshes final.
            for (auto& [id, state] : blocks_)
            {
                auto& inactive = state->inactive;
                // A Block with no flagged tetrahedron is skipped and gets no mapping entry.
                if (std::find(inactive.begin(), inactive.end(), true) == inactive.end())
                {
                    continue;
                }
                // delete_polyhedra gets one flag per polyhedron; padding with false keeps every
                // unflagged one.
                inactive.resize(brep_.block(id).mesh().nb_polyhedra(), false);
                mappings.block_polyhedra.emplace(id, state->builder->delete_polyhedra(inactive));
            }
            // All state is dropped, so the next split builds new builders and vertex indices from
            // the cleaned meshes.
            blocks_.clear();
            surfaces_.clear();
            lines_.clear();
            return mappings;
        }

    private:
        index_t unique_vertex(const Block3D& block, index_t vertex) const
        {
            const auto unique = brep_.unique_vertex({block.component_id(), vertex});
            if (unique == NO_ID)
            {
                throw QuenmarException{split_operation, " Vertex ", vertex, " of Block ",
                    block.id().string(), " has no unique vertex"};
            }
            return unique;
        }

        template <typename State, typename HasVertex>
        static void add_pending(std::vector<PendingSplit<State>>& splits, State& state,
            const uuid& id, index_t a, index_t b, HasVertex has_b)
        {
            auto elements = elements_around_edge(state.around, a, has_b);
            // A component holding both ends but no element with both, e.g. a and b on different
            // triangles of a Surface, gets no pending split.
            if (!elements.empty())
            {
                splits.push_back({id, &state, a, b, std::move(elements)});
            }
        }

        void check(const Block3D& block, const std::array<index_t, 2>& edge,
            const std::vector<PendingSplit<BlockState>>& block_splits,
            const std::vector<PendingSplit<SurfaceState>>& surface_splits) const
        {
            // The given Block must itself have an element on the edge in its own numbering; since
            // elements come from the vertex index, flagged tetrahedra do not count, hence "active"
            // in the message.
            if (std::none_of(block_splits.begin(), block_splits.end(),
                    [&](const auto& split) {
                        return split.component == block.id() && split.a == edge[0]
                               && split.b == edge[1];
                    }))
            {
                throw QuenmarException{split_operation, " No active polyhedron of Block ",
                    block.id().string(), " has the edge (", edge[0], ", ", edge[1], ")"};
            }
            for (const auto& split : block_splits)
            {
                const auto& mesh = brep_.block(split.component).mesh();
                for (const auto polyhedron : split.elements)
                {
                    // The split routines below handle only tetrahedra and triangles, so any other
                    // element stops the whole split before a change.
                    if (mesh.nb_polyhedron_vertices(polyhedron) != 4)
                    {
                        throw QuenmarException{split_operation, " Polyhedron ", polyhedron,
                            " of Block ", split.component.string(),
                            " around the edge is not a tetrahedron"};
                    }
                }
            }
            for (const auto& split : surface_splits)
            {
                const auto& mesh = brep_.surface(split.component).mesh();
                for (const auto polygon : split.elements)
                {
                    if (mesh.nb_polygon_vertices(polygon) != 3)
                    {
                        throw QuenmarException{split_operation, " Polygon ", polygon,
                            " of Surface ", split.component.string(),
                            " on the edge is not a triangle"};
                    }
                }
            }
        }

        /// Creates the split vertex in a component mesh, on the new unique
        /// vertex.
        template <typename Component, typename Builder, typename Split>
        index_t add_vertex(const Component& component, Builder& mesh_builder, const Split& split,
            const Point3D& point, EdgeSplitInfo& info)
        {
            const auto& mesh = component.mesh();
            const auto vertex = mesh_builder.create_point(point);
            // t is the clamped parameter of the point projected on the segment; e.g. a (0,0,0), b
            // (2,0,0), point (0.5,1,0): dot 1, length squared 4, t 0.25. A zero-length edge takes
            // t = 0.5.
            const Vector3D edge{mesh.point(split.a), mesh.point(split.b)};
            const double length2 = edge.length2();
            const double t = length2 > 0 ? std::clamp(
                                 Vector3D{mesh.point(split.a), point}.dot(edge) / length2, 0., 1.)
                                         : 0.5;
            interpolate_vertex_attributes(mesh, split.a, split.b, t, vertex);
            ComponentMeshVertex component_vertex{component.component_id(), vertex};
            builder_.set_unique_vertex(component_vertex, info.unique_vertex);
            info.new_vertices.push_back(std::move(component_vertex));
            return vertex;
        }

        /// Each tetrahedron T = (.., a, .., b, ..) around the edge gives
        /// T1 = T with b -> m and T2 = T with a -> m (same local order, so
        /// same orientation and facet numbering). Facet f of T1 and T2 is:
        /// - f = local b: T1 takes T's neighbour; T2's is T1 (facet m c d);
        /// - f = local a: T2 takes T's neighbour; T1's is T2;
        /// - otherwise the facet holds a and b: the neighbour R of T there is
        ///   split too, T1 faces R1 and T2 faces R2.
        void split_polyhedra(const SolidMesh<3>& mesh, PendingSplit<BlockState>& split, index_t m)
        {
            auto& builder = *split.state->builder;
            auto& around = split.state->around;
            struct Halves
            {
                index_t old;
                index_t a_side;
                index_t b_side;
                local_index_t ia;
                local_index_t ib;
                // adjacent is read before any builder change, since the set and unset calls below
                // overwrite the old tetrahedron's links.
                std::array<absl::optional<index_t>, 4> adjacent;
            };
            std::vector<Halves> ring;
            for (const auto polyhedron : split.elements)
            {
                const auto vertices = mesh.polyhedron_vertices(polyhedron);
                Halves halves;
                halves.old = polyhedron;
                halves.ia = local_index(vertices, split.a);
                halves.ib = local_index(vertices, split.b);
                for (local_index_t f = 0; f < 4; f++)
                {
                    halves.adjacent[f] = mesh.polyhedron_adjacent({polyhedron, f});
                }
                std::array<index_t, 4> a_side{vertices[0], vertices[1], vertices[2], vertices[3]};
                auto b_side = a_side;
                // a_side keeps a and puts m in b's place, b_side the reverse; e.g. T = (a, b, c,
                // d) gives (a, m, c, d) and (m, b, c, d).
                a_side[halves.ib] = m;
                b_side[halves.ia] = m;
                halves.a_side = builder.create_tetrahedron(a_side);
                halves.b_side = builder.create_tetrahedron(b_side);
                auto& attributes = mesh.polyhedron_attribute_manager();
                // Both halves take every polyhedron attribute value of T.
                attributes.copy_attribute_value(polyhedron, halves.a_side);
                attributes.copy_attribute_value(polyhedron, halves.b_side);
                // The old tetrahedron leaves the index at all four vertices, so later searches
                // around any edge find only the halves.
                for (const auto vertex : vertices)
                {
                    around.remove(vertex, polyhedron);
                }
                for (const auto vertex : a_side)
                {
                    around.add(vertex, halves.a_side);
                }
                for (const auto vertex : b_side)
                {
                    around.add(vertex, halves.b_side);
                }
                ring.push_back(halves);
            }
            // Linear search over the ring, which holds only the tetrahedra around this one edge.
            const auto in_ring = [&](index_t polyhedron) -> const Halves*
            {
                for (const auto& halves : ring)
                {
                    if (halves.old == polyhedron)
                    {
                        return &halves;
                    }
                }
                return nullptr;
            };
            // Points half's facet f at outer, then repoints each facet of outer that faced old to
            // half; no neighbour means a border facet and nothing is linked. A neighbour across
            // the facet opposite a or b cannot hold both ends, so it is never in the ring.
            const auto link_outer = [&](index_t half, local_index_t f,
                                        const absl::optional<index_t>& outer, index_t old)
            {
                if (!outer)
                {
                    return;
                }
                builder.set_polyhedron_adjacent({half, f}, *outer);
                for (local_index_t g = 0; g < mesh.nb_polyhedron_facets(*outer); g++)
                {
                    if (mesh.polyhedron_adjacent({*outer, g}) == old)
                    {
                        builder.set_polyhedron_adjacent({*outer, g}, half);
                    }
                }
            };
            // Resized to the polyhedron count so that every old index has a flag.
            auto& inactive = split.state->inactive;
            inactive.resize(mesh.nb_polyhedra(), false);
            for (const auto& halves : ring)
            {
                for (local_index_t f = 0; f < 4; f++)
                {
                    if (f == halves.ib)
                    {
                        link_outer(halves.a_side, f, halves.adjacent[f], halves.old);
                        builder.set_polyhedron_adjacent({halves.b_side, f}, halves.a_side);
                    }
                    else if (f == halves.ia)
                    {
                        link_outer(halves.b_side, f, halves.adjacent[f], halves.old);
                        builder.set_polyhedron_adjacent({halves.a_side, f}, halves.b_side);
                    }
                    else if (halves.adjacent[f])
                    {
                        // R holds both ends and is active, so it was collected around the edge and
                        // has halves in the ring.
                        if (const auto* neighbour = in_ring(*halves.adjacent[f]))
                        {
                            builder.set_polyhedron_adjacent({halves.a_side, f}, neighbour->a_side);
                            builder.set_polyhedron_adjacent({halves.b_side, f}, neighbour->b_side);
                        }
                    }
                    // The old tetrahedron's own facets are unset; its outer neighbours were
                    // repointed by link_outer and its ring neighbours unset their facets in their
                    // own turn.
                    builder.unset_polyhedron_adjacent({halves.old, f});
                }
                inactive[halves.old] = true;
            }
        }

        /// Each triangle P = (a, b, c) on the edge keeps its index as
        /// (a, m, c) and gets Q = (m, b, c) (same local order). P keeps its
        /// neighbours across (a, m) and (c, a); Q takes P's neighbour across
        /// (b, c); P and Q face each other across (m, c); Q faces the Q of
        /// P's neighbour across (m, b).
        void split_polygons(
            const SurfaceMesh<3>& mesh, PendingSplit<SurfaceState>& split, index_t m)
        {
            auto& builder = *split.state->builder;
            auto& around = split.state->around;
            struct Halves
            {
                index_t polygon;
                index_t added;
                local_index_t edge_ab;
                local_index_t edge_bc;
                local_index_t edge_ca;
                absl::optional<index_t> across_ab;
                absl::optional<index_t> across_bc;
            };
            std::vector<Halves> halves_list;
            for (const auto polygon : split.elements)
            {
                const auto vertices = mesh.polygon_vertices(polygon);
                const auto ia = local_index(vertices, split.a);
                const auto ib = local_index(vertices, split.b);
                // Local indices sum to 0 + 1 + 2 = 3, so the third is 3 - ia - ib; e.g. ia = 2, ib
                // = 0 gives ic = 1.
                const auto ic = static_cast<local_index_t>(3 - ia - ib);
                // Local edge k joins local vertices k and k + 1.
                const auto edge_between = [](local_index_t i, local_index_t j)
                { return static_cast<local_index_t>((i + 1) % 3 == j ? i : j); };
                Halves halves;
                halves.polygon = polygon;
                // E.g. ia = 2, ib = 0: (2 + 1) % 3 == 0, so edge_ab = 2, the edge joining local
                // vertices 2 and 0.
                halves.edge_ab = edge_between(ia, ib);
                halves.edge_bc = edge_between(ib, ic);
                halves.edge_ca = edge_between(ic, ia);
                // Neighbours are read before the builder changes anything.
                halves.across_ab = mesh.polygon_adjacent({polygon, halves.edge_ab});
                halves.across_bc = mesh.polygon_adjacent({polygon, halves.edge_bc});
                std::array<index_t, 3> added{vertices[0], vertices[1], vertices[2]};
                added[ia] = m;
                halves.added = builder.create_triangle(added);
                // P keeps its index with b replaced by m, so Q is the only new triangle.
                builder.set_polygon_vertex({polygon, ib}, m);
                mesh.polygon_attribute_manager().copy_attribute_value(polygon, halves.added);
                // In the index P leaves b and joins m, while a and c keep it; Q joins all three of
                // its vertices.
                around.remove(split.b, polygon);
                around.add(m, polygon);
                for (const auto vertex : added)
                {
                    around.add(vertex, halves.added);
                }
                halves_list.push_back(halves);
            }
            for (const auto& halves : halves_list)
            {
                // With local order kept, P's edge bc now joins m and c and Q's edge ca joins c and
                // m: the same edge, so they face each other.
                builder.set_polygon_adjacent({halves.polygon, halves.edge_bc}, halves.added);
                builder.set_polygon_adjacent({halves.added, halves.edge_ca}, halves.polygon);
                if (const auto outer = halves.across_bc)
                {
                    builder.set_polygon_adjacent({halves.added, halves.edge_bc}, *outer);
                    // Repoints the outer neighbour's edge that faced P to Q; that neighbour shares
                    // only b and c, so it is not in halves_list.
                    for (local_index_t e = 0; e < mesh.nb_polygon_vertices(*outer); e++)
                    {
                        if (mesh.polygon_adjacent({*outer, e}) == halves.polygon)
                        {
                            builder.set_polygon_adjacent({*outer, e}, halves.added);
                        }
                    }
                }
                for (const auto& other : halves_list)
                {
                    // P's neighbour across (a, b) was split too and its Q holds (m, b), so the two
                    // Qs are joined while the Ps stay linked across (a, m); a border edge matches
                    // no polygon.
                    if (halves.across_ab == other.polygon)
                    {
                        builder.set_polygon_adjacent({halves.added, halves.edge_ab}, other.added);
                    }
                }
            }
        }

        /// Each edge keeps its index with its b end moved to m; the edge from
        /// m to b is appended, oriented as the original.
        void split_line_edges(const EdgedCurve<3>& mesh, PendingSplit<LineState>& split, index_t m)
        {
            auto& builder = *split.state->builder;
            auto& around = split.state->around;
            for (const auto line_edge : split.elements)
            {
                // ends is a copy: putting m in a's slot makes it the new edge (m, b). E.g. ends
                // (a, b): end_b = 1, added = (m, b), and the original becomes (a, m).
                auto ends = mesh.edge_vertices(line_edge);
                // If ends[0] is not b the b end is taken as 1, since every edge here holds both a
                // and b.
                const index_t end_b = ends[0] == split.b ? 0 : 1;
                ends[1 - end_b] = m;
                const auto added = builder.create_edge(ends[0], ends[1]);
                builder.set_edge_vertex({line_edge, end_b}, m);
                mesh.edge_attribute_manager().copy_attribute_value(line_edge, added);
                // The original edge leaves b and joins m; the added edge joins m and b.
                around.remove(split.b, line_edge);
                around.add(m, line_edge);
                around.add(m, added);
                around.add(split.b, added);
            }
        }

        // operator[] inserts an empty pointer for a new id, which is filled once here; later calls
        // return the same state.
        BlockState& block_state(const uuid& id)
        {
            auto& state = blocks_[id];
            if (!state)
            {
                auto& mesh = builder_.block_mesh(id);
                state = std::make_unique<BlockState>(SolidMeshBuilder<3>::create(mesh),
                    mesh.nb_vertices(), mesh.nb_polyhedra(),
                    [&mesh](index_t polyhedron) { return mesh.polyhedron_vertices(polyhedron); });
            }
            return *state;
        }

        SurfaceState& surface_state(const uuid& id)
        {
            auto& state = surfaces_[id];
            if (!state)
            {
                auto& mesh = builder_.surface_mesh(id);
                state = std::make_unique<SurfaceState>(SurfaceMeshBuilder<3>::create(mesh),
                    mesh.nb_vertices(), mesh.nb_polygons(),
                    [&mesh](index_t polygon) { return mesh.polygon_vertices(polygon); });
            }
            return *state;
        }

        LineState& line_state(const uuid& id)
        {
            auto& state = lines_[id];
            if (!state)
            {
                auto& mesh = builder_.line_mesh(id);
                state = std::make_unique<LineState>(EdgedCurveBuilder<3>::create(mesh),
                    mesh.nb_vertices(), mesh.nb_edges(),
                    [&mesh](index_t line_edge) { return mesh.edge_vertices(line_edge); });
            }
            return *state;
        }

        BRep& brep_;
        BRepBuilder builder_;
        // States are held by unique_ptr so the state pointers in PendingSplit stay valid when a
        // map grows during collection.
        absl::flat_hash_map<uuid, std::unique_ptr<BlockState>> blocks_;
        absl::flat_hash_map<uuid, std::unique_ptr<SurfaceState>> surfaces_;
        absl::flat_hash_map<uuid, std::unique_ptr<LineState>> lines_;
    };

    BRepGeometricModifier::BRepGeometricModifier(BRep& brep) : impl_{std::make_unique<Impl>(brep)}
    {
    }

    BRepGeometricModifier::~BRepGeometricModifier() = default;

    bool BRepGeometricModifier::is_tetrahedron_active(
        const Block3D& block, index_t tetrahedron) const
    {
        return impl_->is_tetrahedron_active(block, tetrahedron);
    }

    EdgeSplitInfo BRepGeometricModifier::split_edge(
        const Block3D& block, const std::array<index_t, 2>& edge_vertices, const Point3D& point)
    {
        return impl_->split_edge(block, edge_vertices, point);
    }

    EdgeSplitInfo BRepGeometricModifier::split_edge(
        const Block3D& block, const PolyhedronFacetEdge& edge, const Point3D& point)
    {
        // Checks polyhedron, facet and edge ranges before any vertex is read.
        const auto& mesh = block.mesh();
        const auto& facet = edge.polyhedron_facet;
        if (facet.polyhedron_id >= mesh.nb_polyhedra()
            || facet.facet_id >= mesh.nb_polyhedron_facets(facet.polyhedron_id)
            || edge.edge_id >= mesh.nb_polyhedron_facet_vertices(facet))
        {
            throw QuenmarException{
                split_operation, " Invalid polyhedron facet edge of Block ", block.id().string()};
        }
        const auto vertices = mesh.polyhedron_facet_vertices(facet);
        // Facet edge k joins facet vertices k and k + 1, wrapping; e.g. on a triangular facet edge
        // 2 joins vertices 2 and 0.
        return impl_->split_edge(
            block, {vertices[edge.edge_id], vertices[(edge.edge_id + 1) % vertices.size()]}, point);
    }

    BRepCleanMappings BRepGeometricModifier::clean()
    {
        return impl_->clean();
    }
} // namespace orvel
