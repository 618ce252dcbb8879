/*
 * Builds a BRep from a tetrahedral solid. A copy of the solid becomes the single Block, and unique
 * vertex v is assigned to solid vertex v. BoundaryPartition then works on the Block mesh's border
 * triangles alone, in six steps run by its constructor: triangles, edges, Surfaces flooded up to
 * sharp or non-manifold edges, Corners, chains of Line edges between Corners, and the Surfaces
 * along each chain. ComponentMaker turns each Surface, chain and Corner into a component whose
 * mesh vertices map to the unique vertices of the solid vertices they copy. The relations are
 * added last.
 */
#include "platform/model/brep_from_solid.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/basic/logger.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/model/brep_builder.h"

namespace orvel
{
    namespace
    {
        constexpr absl::string_view operation = "create_brep_from_tetrahedral_solid";

        using Triangle3 = std::array<index_t, 3>;

        /// A chain of Line edges from a Corner to a Corner: its vertices in
        /// order (a closed chain does not repeat its Corner at the end) and
        /// the boundary edges along it.
        struct Chain
        {
            // Both spans view BoundaryPartition's arrays and stay valid only while the partition
            // lives.
            absl::Span<const index_t> vertices;
            absl::Span<const index_t> edges;
            // True when the walk came back to its starting vertex; add_line then joins the last
            // vertex to the first.
            bool closed;
        };

        /// The boundary of a solid and its partition into Surfaces, Lines and
        /// Corners, on solid vertex indices.
        class BoundaryPartition
        {
        public:
            // The steps run in this order because each one reads what the earlier ones built. The
            // angle in degrees becomes a cosine threshold: 30 degrees gives about 0.866, and 180
            // gives -1, which no dot product of unit normals is below, so no edge is sharp.
            BoundaryPartition(const SolidMesh<3>& solid, double sharp_angle_degrees)
                : nb_vertices_(solid.nb_vertices())
            {
                collect_triangles(solid);
                index_edges();
                flood_surfaces(solid,
                               std::cos(sharp_angle_degrees * std::acos(-1.) / 180.));
                find_corners();
                walk_chains();
                list_chain_surfaces();
            }

            const std::vector<Triangle3>& triangles() const { return triangles_; }
            index_t nb_surfaces() const
            {
                // surface_begin_ starts with a 0 and gains one entry per Surface, so the count is
                // its size minus one.
                return static_cast<index_t>(surface_begin_.size() - 1);
            }
            /// The triangles of a Surface, in flood order.
            absl::Span<const index_t> surface_triangles(index_t surface) const
            {
                return absl::MakeConstSpan(flood_order_)
                    .subspan(surface_begin_[surface],
                             surface_begin_[surface + 1] - surface_begin_[surface]);
            }
            index_t nb_chains() const
            {
                // chain_closed_ has one entry per chain, while each begin array has one more.
                return static_cast<index_t>(chain_closed_.size());
            }
            Chain chain(index_t chain) const
            {
                return {row(chain_vertices_, chain_vertex_begin_, chain),
                        row(chain_edges_, chain_edge_begin_, chain), chain_closed_[chain]};
            }
            const std::vector<index_t>& corners() const { return corners_; }
            /// The distinct Surfaces along a chain, in order of appearance.
            absl::Span<const index_t> chain_surfaces(index_t chain) const
            {
                return row(chain_surfaces_, chain_surface_begin_, chain);
            }

        private:
            /// Row i of compressed rows.
            static absl::Span<const index_t> row(const std::vector<index_t>& values,
                                                 const std::vector<index_t>& begin, index_t i)
            {
                // begin holds one more entry than there are rows, and row i runs from begin[i] up
                // to begin[i + 1]; for example, begin {0, 3, 5} gives row 1 as the values at 3 and
                // 4.
                return absl::MakeConstSpan(values).subspan(begin[i], begin[i + 1] - begin[i]);
            }

            /// Key of the edge between two vertices, either way round.
            static std::uint64_t edge_key(index_t v0, index_t v1)
            {
                // Ordering the ends makes the edge from 7 to 2 and the edge from 2 to 7 the same
                // key, with the smaller index in the high bits.
                const auto low = std::min(v0, v1);
                const auto high = std::max(v0, v1);
                return (std::uint64_t{low} << 32) | high;
            }

            absl::Span<const index_t> edge_triangles(index_t edge) const
            {
                return absl::MakeConstSpan(edge_triangles_)
                    .subspan(edge_triangle_begin_[edge],
                             edge_triangle_begin_[edge + 1] - edge_triangle_begin_[edge]);
            }

            /// 1. The facets without neighbour, in their (outward) order.
            void collect_triangles(const SolidMesh<3>& solid)
            {
                for (index_t polyhedron = 0; polyhedron < solid.nb_polyhedra();
                     polyhedron++)
                {
                    // There are four facets per polyhedron, since the mesh is a tetrahedral solid.
                    for (local_index_t f = 0; f < 4; f++)
                    {
                        const PolyhedronFacet facet{polyhedron, f};
                        // A facet on the border has no neighbouring polyhedron. Only these facets
                        // become boundary triangles, keeping the vertex order the solid gives
                        // them.
                        if (solid.is_polyhedron_facet_on_border(facet))
                        {
                            const auto vertices = solid.polyhedron_facet_vertices(facet);
                            triangles_.push_back({vertices[0], vertices[1], vertices[2]});
                        }
                    }
                }
            }

            /// 2. Boundary edges numbered by first appearance, with the
            /// triangles on each (compressed rows).
            void index_edges()
            {
                absl::flat_hash_map<std::uint64_t, index_t> edge_ids;
                // A closed manifold boundary has about 3/2 edges per triangle, because each edge
                // is shared by two triangles.
                edge_ids.reserve(triangles_.size() * 3 / 2);
                triangle_edges_.resize(triangles_.size());
                std::vector<index_t> counts;
                for (index_t t = 0; t < triangles_.size(); t++)
                {
                    for (index_t k = 0; k < 3; k++)
                    {
                        const auto v0 = triangles_[t][k];
                        const auto v1 = triangles_[t][(k + 1) % 3];
                        // emplace leaves an existing key alone, so a repeated edge returns its
                        // first id and a new edge takes the next id. edge_vertices_ keeps the ends
                        // in the order of the triangle that first used the edge.
                        const auto inserted =
                            edge_ids.emplace(edge_key(v0, v1),
                                             static_cast<index_t>(edge_vertices_.size()));
                        if (inserted.second)
                        {
                            edge_vertices_.push_back({v0, v1});
                            counts.push_back(0);
                        }
                        triangle_edges_[t][k] = inserted.first->second;
                        counts[inserted.first->second]++;
                    }
                }
                // Counting sort into compressed rows. Prefix sums of the counts come first, so
                // counts {2, 2, 1} give begins {0, 2, 4, 5}; then each triangle is written at its
                // edge's next free slot.
                edge_triangle_begin_.assign(counts.size() + 1, 0);
                for (index_t e = 0; e < counts.size(); e++)
                {
                    edge_triangle_begin_[e + 1] = edge_triangle_begin_[e] + counts[e];
                }
                edge_triangles_.resize(edge_triangle_begin_.back());
                // filled starts at each row's begin and advances as the row is filled, so the
                // triangles of each edge land in increasing order.
                std::vector<index_t> filled(edge_triangle_begin_.begin(),
                                            edge_triangle_begin_.end() - 1);
                for (index_t t = 0; t < triangles_.size(); t++)
                {
                    for (const auto edge : triangle_edges_[t])
                    {
                        edge_triangles_[filled[edge]++] = t;
                    }
                }
            }

            /// 3. Surfaces: breadth-first flood from the first unassigned
            /// triangle across the manifold edges that are not sharp. An edge
            /// is sharp when the cosine of the angle between the unit normals
            /// is below cos_sharp; a zero normal (flat triangle) never makes it
            /// sharp.
            void flood_surfaces(const SolidMesh<3>& solid, double cos_sharp)
            {
                // The cross product of the two edges leaving the first vertex gives a normal
                // oriented by the triangle's vertex order. A degenerate triangle gets the zero
                // vector instead of a division by zero.
                std::vector<Vector3D> normals(triangles_.size());
                for (index_t t = 0; t < triangles_.size(); t++)
                {
                    const auto& p0 = solid.point(triangles_[t][0]);
                    const auto normal = Vector3D{p0, solid.point(triangles_[t][1])}.cross(
                        Vector3D{p0, solid.point(triangles_[t][2])});
                    const auto length = normal.length();
                    normals[t] = length > 0 ? normal * (1. / length) : Vector3D{};
                }
                const auto crossable = [&](index_t edge)
                {
                    const auto triangles = edge_triangles(edge);
                    // A border edge, or one shared by three or more triangles, is never crossed,
                    // so it always ends a Surface.
                    if (triangles.size() != 2)
                    {
                        return false;
                    }
                    const auto& n0 = normals[triangles[0]];
                    const auto& n1 = normals[triangles[1]];
                    // An edge is crossed unless both normals are nonzero and their dot product is
                    // below cos_sharp. With cos_sharp at 0.866, normals 45 degrees apart (dot
                    // about 0.707) make the edge sharp.
                    return n0.length2() == 0 || n1.length2() == 0 ||
                           !(n0.dot(n1) < cos_sharp);
                };
                surface_of_.assign(triangles_.size(), NO_ID);
                flood_order_.reserve(triangles_.size());
                surface_begin_.push_back(0);
                for (index_t seed = 0; seed < triangles_.size(); seed++)
                {
                    if (surface_of_[seed] != NO_ID)
                    {
                        continue;
                    }
                    // nb_surfaces() counts the Surfaces closed so far, so it is also the index of
                    // the one being started.
                    const auto surface = nb_surfaces();
                    surface_of_[seed] = surface;
                    flood_order_.push_back(seed);
                    // flood_order_ doubles as the breadth-first queue: the loop rereads its size,
                    // so triangles appended during the pass are visited in the same pass.
                    for (auto next = flood_order_.size() - 1; next < flood_order_.size();
                         next++)
                    {
                        const auto triangle = flood_order_[next];
                        for (const auto edge : triangle_edges_[triangle])
                        {
                            if (!crossable(edge))
                            {
                                continue;
                            }
                            for (const auto neighbour : edge_triangles(edge))
                            {
                                if (surface_of_[neighbour] == NO_ID)
                                {
                                    surface_of_[neighbour] = surface;
                                    flood_order_.push_back(neighbour);
                                }
                            }
                        }
                    }
                    // Each Surface's triangles form one contiguous run of flood_order_, and this
                    // entry ends the run.
                    surface_begin_.push_back(static_cast<index_t>(flood_order_.size()));
                }
            }

            /// An edge between two Surfaces, or on a non-manifold boundary.
            bool is_line_edge(index_t edge) const
            {
                const auto triangles = edge_triangles(edge);
                // Border and non-manifold edges are always Line edges. A manifold edge is one only
                // when its two triangles lie on different Surfaces.
                return triangles.size() != 2 ||
                       surface_of_[triangles[0]] != surface_of_[triangles[1]];
            }

            /// 4. The Line edges around each vertex (compressed rows) and the
            /// Corners, the vertices with a number of Line edges other than 2.
            void find_corners()
            {
                // Each Line edge adds 1 to the slot after each of its ends, so before the prefix
                // sum, slot v + 1 holds vertex v's valence.
                line_edge_begin_.assign(nb_vertices_ + 1, 0);
                for (index_t edge = 0; edge < edge_vertices_.size(); edge++)
                {
                    if (is_line_edge(edge))
                    {
                        line_edge_begin_[edge_vertices_[edge][0] + 1]++;
                        line_edge_begin_[edge_vertices_[edge][1] + 1]++;
                    }
                }
                for (index_t v = 0; v < nb_vertices_; v++)
                {
                    // The valence is read before the prefix sum overwrites slot v + 1. A valence
                    // of 1 (a dangling end) or of 3 or more (where Lines meet) makes a Corner; 2
                    // means the vertex lies inside a Line, and 0 means it is on no Line.
                    const auto valence = line_edge_begin_[v + 1];
                    if (valence != 0 && valence != 2)
                    {
                        // Vertices are scanned in increasing order, so this list comes out sorted.
                        corners_.push_back(v);
                    }
                    line_edge_begin_[v + 1] += line_edge_begin_[v];
                }
                vertex_line_edges_.resize(line_edge_begin_.back());
                std::vector<index_t> filled(line_edge_begin_.begin(),
                                            line_edge_begin_.end() - 1);
                for (index_t edge = 0; edge < edge_vertices_.size(); edge++)
                {
                    if (is_line_edge(edge))
                    {
                        for (const auto vertex : edge_vertices_[edge])
                        {
                            vertex_line_edges_[filled[vertex]++] = edge;
                        }
                    }
                }
            }

            /// 5. Chains from every Corner along each of its Line edges, then
            /// the closed chains left, each given a Corner at the first
            /// vertex of its first edge.
            void walk_chains()
            {
                // is_corner is what ends every walk. By the Corner rule of step 4, every
                // non-Corner vertex a walk reaches has exactly two Line edges.
                std::vector<bool> is_corner(nb_vertices_, false);
                for (const auto corner : corners_)
                {
                    is_corner[corner] = true;
                }
                std::vector<bool> walked(edge_vertices_.size(), false);
                const auto walk = [&](index_t start, index_t first_edge)
                {
                    chain_vertices_.push_back(start);
                    auto edge = first_edge;
                    auto vertex = start;
                    while (true)
                    {
                        walked[edge] = true;
                        chain_edges_.push_back(edge);
                        const auto& ends = edge_vertices_[edge];
                        vertex = ends[0] == vertex ? ends[1] : ends[0];
                        if (is_corner[vertex])
                        {
                            break;
                        }
                        chain_vertices_.push_back(vertex);
                        // Two Line edges here: leave by the other one.
                        const auto around = vertex_line_edges(vertex);
                        edge = around[0] == edge ? around[1] : around[0];
                    }
                    // Reaching the start again marks the chain closed, even when it began at a
                    // real Corner and looped back to it. The start is then not repeated at the
                    // end.
                    chain_closed_.push_back(vertex == start);
                    if (vertex != start)
                    {
                        chain_vertices_.push_back(vertex);
                    }
                    chain_vertex_begin_.push_back(
                        static_cast<index_t>(chain_vertices_.size()));
                    chain_edge_begin_.push_back(static_cast<index_t>(chain_edges_.size()));
                };
                // Every Line edge of a Corner starts a chain unless a walk from another Corner
                // already arrived by it, so a chain between two Corners is walked once.
                for (const auto corner : corners_)
                {
                    for (const auto edge : vertex_line_edges(corner))
                    {
                        if (!walked[edge])
                        {
                            walk(corner, edge);
                        }
                    }
                }
                // Any Line edge still unwalked lies on a loop with no Corner. Its first end
                // becomes a Corner, so the loop gets a start and an end.
                for (index_t edge = 0; edge < edge_vertices_.size(); edge++)
                {
                    if (is_line_edge(edge) && !walked[edge])
                    {
                        const auto corner = edge_vertices_[edge][0];
                        is_corner[corner] = true;
                        corners_.push_back(corner);
                        walk(corner, edge);
                    }
                }
                // The Corners added for loops were appended, so sorting restores increasing vertex
                // order.
                std::sort(corners_.begin(), corners_.end());
            }

            /// 6. The distinct Surfaces along each chain (compressed rows). The
            /// edges of a fan's shared triangle are on one Surface per
            /// tetrahedron: a mark per Surface keeps this linear.
            void list_chain_surfaces()
            {
                // last_chain[s] is the last chain that listed Surface s. Comparing it with c skips
                // duplicates without clearing the marks between chains.
                std::vector<index_t> last_chain(nb_surfaces(), NO_ID);
                chain_surface_begin_.push_back(0);
                for (index_t c = 0; c < nb_chains(); c++)
                {
                    for (const auto edge : chain(c).edges)
                    {
                        for (const auto triangle : edge_triangles(edge))
                        {
                            const auto surface = surface_of_[triangle];
                            // Each Surface is listed once per chain, in the order its first edge
                            // triangle is met.
                            if (last_chain[surface] != c)
                            {
                                last_chain[surface] = c;
                                chain_surfaces_.push_back(surface);
                            }
                        }
                    }
                    chain_surface_begin_.push_back(
                        static_cast<index_t>(chain_surfaces_.size()));
                }
            }

            absl::Span<const index_t> vertex_line_edges(index_t vertex) const
            {
                return absl::MakeConstSpan(vertex_line_edges_)
                    .subspan(line_edge_begin_[vertex],
                             line_edge_begin_[vertex + 1] - line_edge_begin_[vertex]);
            }

            // The vertex count of the solid, which sizes the per-vertex arrays.
            index_t nb_vertices_;
            std::vector<Triangle3> triangles_;
            // For each boundary triangle, the edge id of each side k, running from vertex k to
            // vertex (k + 1) mod 3.
            std::vector<std::array<index_t, 3>> triangle_edges_;
            std::vector<std::array<index_t, 2>> edge_vertices_;
            std::vector<index_t> edge_triangle_begin_;
            std::vector<index_t> edge_triangles_;
            // The Surface index of each boundary triangle, NO_ID until the triangle is flooded.
            std::vector<index_t> surface_of_;
            std::vector<index_t> flood_order_;
            std::vector<index_t> surface_begin_;
            std::vector<index_t> line_edge_begin_;
            std::vector<index_t> vertex_line_edges_;
            std::vector<index_t> corners_;
            // The chains in compressed rows: one allocation per array rather
            // than two per chain (a fan has a chain per edge of its
            // tetrahedra's free vertex).
            std::vector<index_t> chain_vertex_begin_{0};
            std::vector<index_t> chain_vertices_;
            std::vector<index_t> chain_edge_begin_{0};
            std::vector<index_t> chain_edges_;
            std::vector<bool> chain_closed_;
            std::vector<index_t> chain_surface_begin_;
            std::vector<index_t> chain_surfaces_;
        };

        std::unique_ptr<TetrahedralSolid<3>> copy_solid(const TetrahedralSolid<3>& solid)
        {
            // Points are set by vertex index and tetrahedra are rebuilt from their four vertices
            // in the same order, so solid vertex v is vertex v of the copy.
            auto copy = TetrahedralSolid<3>::create();
            auto builder = TetrahedralSolidBuilder<3>::create(*copy);
            builder->create_vertices(solid.nb_vertices());
            for (index_t v = 0; v < solid.nb_vertices(); v++)
            {
                builder->set_point(v, solid.point(v));
            }
            for (index_t polyhedron = 0; polyhedron < solid.nb_polyhedra(); polyhedron++)
            {
                const auto vertices = solid.polyhedron_vertices(polyhedron);
                builder->create_tetrahedron(
                    {vertices[0], vertices[1], vertices[2], vertices[3]});
            }
            builder->compute_polyhedron_adjacencies();
            return copy;
        }

        /// Adds the model's components on the partition of the Block's
        /// boundary.
        class ComponentMaker
        {
        public:
            // local_ starts with NO_ID for every solid vertex and is reset to NO_ID after each
            // component.
            ComponentMaker(BRepBuilder& builder, const SolidMesh<3>& block_mesh)
                : builder_(builder),
                  block_mesh_(block_mesh),
                  local_(block_mesh.nb_vertices(), NO_ID)
            {
            }

            /// A Surface of those triangles; its vertices are numbered in
            /// order of first appearance.
            uuid add_surface(const std::vector<Triangle3>& triangles,
                             absl::Span<const index_t> selection)
            {
                // Each Surface gets its own mesh holding only the points its triangles use, so its
                // vertex numbering differs from the solid's.
                auto mesh = TriangulatedSurface<3>::create();
                auto mesh_builder = TriangulatedSurfaceBuilder<3>::create(*mesh);
                surface_vertices_.clear();
                for (const auto t : selection)
                {
                    Triangle3 local;
                    for (index_t k = 0; k < 3; k++)
                    {
                        // local_vertex creates a point the first time a solid vertex is met and
                        // reuses it afterwards. For example, triangles {4, 9, 2} then {9, 2, 7}
                        // give Surface vertices 0, 1, 2 and then 1, 2, 3.
                        local[k] = local_vertex(triangles[t][k], *mesh_builder);
                    }
                    mesh_builder->create_triangle(local);
                }
                mesh_builder->compute_polygon_adjacencies();
                const auto id = builder_.add_surface(std::move(mesh));
                // surface_vertices_ lists the solid vertices in the order their points were
                // created, so entry i is the solid vertex behind Surface vertex i. Mapping them
                // also undoes the local numbering before the next Surface.
                map_vertices({Surface3D::component_type_static(), id}, surface_vertices_);
                return id;
            }

            uuid add_line(const Chain& chain)
            {
                auto mesh = EdgedCurve<3>::create();
                auto mesh_builder = EdgedCurveBuilder<3>::create(*mesh);
                for (const auto vertex : chain.vertices)
                {
                    mesh_builder->create_point(block_mesh_.point(vertex));
                }
                const auto nb = static_cast<index_t>(chain.vertices.size());
                // Chain vertices are created in walk order, so consecutive indices give the
                // chain's edges, and a closed chain gets one more edge back to vertex 0.
                for (index_t v = 0; v + 1 < nb; v++)
                {
                    mesh_builder->create_edge(v, v + 1);
                }
                if (chain.closed)
                {
                    mesh_builder->create_edge(nb - 1, 0);
                }
                const auto id = builder_.add_line(std::move(mesh));
                map_vertices({Line3D::component_type_static(), id}, chain.vertices);
                return id;
            }

            uuid add_corner(index_t vertex)
            {
                auto mesh = PointSet<3>::create();
                PointSetBuilder<3>::create(*mesh)->create_point(
                    block_mesh_.point(vertex));
                const auto id = builder_.add_corner(std::move(mesh));
                // The Corner's only mesh vertex, vertex 0, maps to the unique vertex of the solid
                // vertex.
                map_vertices({Corner3D::component_type_static(), id}, {vertex});
                return id;
            }

        private:
            index_t local_vertex(index_t vertex, SurfaceMeshBuilder<3>& mesh_builder)
            {
                if (local_[vertex] == NO_ID)
                {
                    local_[vertex] = mesh_builder.create_point(block_mesh_.point(vertex));
                    surface_vertices_.push_back(vertex);
                }
                return local_[vertex];
            }

            /// Mesh vertex i of the component is solid vertex vertices[i],
            /// whose unique vertex has the same index. Resets the local
            /// numbering for the next Surface.
            void map_vertices(const ComponentID& component,
                              absl::Span<const index_t> vertices)
            {
                for (index_t i = 0; i < vertices.size(); i++)
                {
                    builder_.set_unique_vertex({component, i}, vertices[i]);
                    // Only Surfaces need this reset; Lines and Corners never set local_, so for
                    // them it leaves NO_ID in place.
                    local_[vertices[i]] = NO_ID;
                }
            }

            BRepBuilder& builder_;
            const SolidMesh<3>& block_mesh_;
            /// Solid vertex -> vertex of the Surface being built.
            std::vector<index_t> local_;
            /// Vertex of the Surface being built -> solid vertex; kept from one
            /// Surface to the next to allocate once.
            std::vector<index_t> surface_vertices_;
        };
    }  // namespace

    BRep create_brep_from_tetrahedral_solid(const TetrahedralSolid<3>& solid,
                                            double sharp_angle_degrees)
    {
        // Both checks run before the copy, so a refused input creates nothing.
        if (solid.nb_polyhedra() == 0)
        {
            throw QuenmarException{"[", operation, "] The solid holds no tetrahedron"};
        }
        // The negated test also refuses NaN, for which both comparisons are false.
        if (!(sharp_angle_degrees >= 0. && sharp_angle_degrees <= 180.))
        {
            throw QuenmarException{"[", operation, "] The sharp angle ",
                                   sharp_angle_degrees,
                                   " is not between 0 and 180 degrees"};
        }
        // Linking the copy refuses a corrupt solid before the model exists.
        auto block_solid = copy_solid(solid);
        BRep brep;
        BRepBuilder builder{brep};
        // Unique vertices are created before the Block, so that vertex v of the Block, a copy with
        // the same numbering, maps to unique vertex v. Every component built later maps onto
        // these.
        builder.create_unique_vertices(solid.nb_vertices());
        const uuid block_id = builder.add_block(std::move(block_solid));
        // The Block is read back from the model because its mesh is now the copy it owns, and the
        // partition must work on that copy.
        const auto& block = brep.block(block_id);
        const auto& block_mesh = block.mesh();
        for (index_t v = 0; v < block_mesh.nb_vertices(); v++)
        {
            builder.set_unique_vertex({block.component_id(), v}, v);
        }

        // The partition runs on the Block's mesh, so its vertex indices are Block vertex indices
        // and thus unique vertex indices.
        const BoundaryPartition partition{block_mesh, sharp_angle_degrees};
        ComponentMaker maker{builder, block_mesh};
        // The components themselves rather than their uuids: each relation
        // below then costs no lookup by uuid beyond the builder's checks.
        std::vector<const Surface3D*> surfaces;
        // Surface s of the partition becomes surfaces[s], so a chain's Surface indices can index
        // this vector below.
        for (index_t s = 0; s < partition.nb_surfaces(); s++)
        {
            surfaces.push_back(&brep.surface(
                maker.add_surface(partition.triangles(), partition.surface_triangles(s))));
        }
        std::vector<const Line3D*> lines;
        // Line l is built from chain l, an order the relation loop below relies on.
        for (index_t c = 0; c < partition.nb_chains(); c++)
        {
            lines.push_back(&brep.line(maker.add_line(partition.chain(c))));
        }
        /// Solid vertex -> its Corner, if any.
        std::vector<const Corner3D*> corners(block_mesh.nb_vertices(), nullptr);
        // Corners are created after the chains, including the Corners added for loops, so every
        // chain end has an entry here.
        for (const auto vertex : partition.corners())
        {
            corners[vertex] = &brep.corner(maker.add_corner(vertex));
        }

        for (const auto* surface : surfaces)
        {
            builder.add_boundary_relationship(*surface, block);
        }
        for (index_t l = 0; l < lines.size(); l++)
        {
            const auto chain = partition.chain(l);
            const auto& line = *lines[l];
            for (const auto surface : partition.chain_surfaces(l))
            {
                builder.add_boundary_relationship(line, *surfaces[surface]);
            }
            // A chain starts at a Corner and, unless closed, also ends at one, so both lookups
            // find one; a closed chain has a single Corner at its first vertex.
            builder.add_boundary_relationship(*corners[chain.vertices.front()], line);
            if (!chain.closed)
            {
                builder.add_boundary_relationship(*corners[chain.vertices.back()], line);
            }
        }
        // The Corner count in this summary includes the Corners added for loops.
        Logger::log_info("[", operation, "] ", solid.nb_polyhedra(), " tetrahedra, ",
                         partition.triangles().size(),
                         " boundary triangles: ", surfaces.size(), " Surfaces, ",
                         lines.size(), " Lines, ", partition.corners().size(), " Corners");
        return brep;
    }
}  // namespace orvel
