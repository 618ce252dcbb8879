/*
 * Checks that a triangulated surface has the topology of a disk and returns its boundary loop,
 * working only from the triangles' vertex lists. DiskChecker::boundary_loop runs the checks in a
 * fixed order: unused vertices first, then one pass over the triangles that counts each undirected
 * edge's directed uses into edges_, then checks on those counts, connectivity by union-find, the
 * boundary loop, and last the Euler characteristic. Every step after collect_edges reads edges_,
 * so that pass must come first, and each failure throws through fail with the operation name as
 * prefix.
 */
#include "platform/surface/detail/disk_topology.h"

#include <cstdint>
#include <numeric>
#include <utility>

#include <absl/container/flat_hash_map.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // Directed uses of one undirected edge, keyed by its sorted ends.
            struct EdgeUses
            {
                index_t forward{0};  // runs from the smaller vertex to the larger
                index_t backward{0}; // runs from the larger vertex to the smaller
            };

            // Packs the smaller end into the high 32 bits and the larger into the low 32, so both
            // directions of one edge map to the same key; smaller_end and larger_end take the two
            // halves back out.
            std::uint64_t edge_key(index_t smaller, index_t larger)
            {
                return (static_cast<std::uint64_t>(smaller) << 32) | larger;
            }
            index_t smaller_end(std::uint64_t key)
            {
                return static_cast<index_t>(key >> 32);
            }
            index_t larger_end(std::uint64_t key)
            {
                return static_cast<index_t>(key & 0xFFFFFFFFu);
            }

            // Root of the vertex's set in a union-find forest, where a root is its own parent;
            // path halving points each visited vertex at its grandparent, so later searches along
            // the same path get shorter.
            index_t find_root(std::vector<index_t>& parents, index_t vertex)
            {
                while (parents[vertex] != vertex)
                {
                    parents[vertex] = parents[parents[vertex]]; // path halving
                    vertex = parents[vertex];
                }
                return vertex;
            }

            class DiskChecker
            {
            public:
                DiskChecker(const TriangulatedSurface<3>& surface, const char* operation)
                    : surface_(surface), operation_(operation)
                {
                }

                // Each check relies on the ones before it: the connectivity count needs every
                // vertex on a triangle, and the loop walk needs the orientation check.
                std::vector<index_t> boundary_loop()
                {
                    if (surface_.nb_polygons() == 0)
                    {
                        fail("The surface is empty");
                    }
                    check_vertices_used();
                    collect_edges();
                    check_edges();
                    check_connected();
                    auto loop = single_boundary_loop();
                    // Computed in signed 64 bits because V - E is usually negative: a square split
                    // into two triangles gives 4 - 5 + 2 = 1.
                    const auto euler = static_cast<std::int64_t>(surface_.nb_vertices())
                                       - static_cast<std::int64_t>(edges_.size())
                                       + static_cast<std::int64_t>(surface_.nb_polygons());
                    // A disk with a handle passes every earlier check, with one component and one
                    // boundary loop, yet has V - E + F = -1.
                    if (euler != 1)
                    {
                        fail("The surface is not a disk: its Euler characteristic is ", euler,
                            " (a disk has 1)");
                    }
                    return loop;
                }

            private:
                // Marked noreturn so that the checks need no value or early return after calling
                // it.
                template <typename... Pieces>
                [[noreturn]] void fail(const Pieces&... pieces) const
                {
                    throw QuenmarException{"[", operation_, "] ", pieces...};
                }

                // An isolated vertex would be counted in V and as a connected component of its
                // own, so it is refused here with a clearer message.
                void check_vertices_used() const
                {
                    for (index_t v = 0; v < surface_.nb_vertices(); v++)
                    {
                        if (surface_.is_vertex_isolated(v))
                        {
                            fail(
                                "The surface is not a disk: vertex ", v, " belongs to no triangle");
                        }
                    }
                }

                void collect_edges()
                {
                    // Three edges per triangle, shared by two inside: about
                    // 3F / 2 edges.
                    edges_.reserve(surface_.nb_polygons() * 3 / 2 + 3);
                    for (index_t t = 0; t < surface_.nb_polygons(); t++)
                    {
                        const auto vertices = surface_.polygon_vertices(t);
                        for (local_index_t e = 0; e < 3; e++)
                        {
                            const auto from = vertices[e];
                            const auto to = vertices[(e + 1) % 3];
                            // A repeated vertex gives an edge from a vertex to itself, which has
                            // no smaller and larger end to key.
                            if (from == to)
                            {
                                fail("Triangle ", t, " repeats vertex ", from);
                            }
                            // operator[] inserts zero counts the first time an edge is seen; the
                            // use counts as forward when this triangle runs the edge from the
                            // smaller index to the larger.
                            auto& uses =
                                edges_[from < to ? edge_key(from, to) : edge_key(to, from)];
                            (from < to ? uses.forward : uses.backward)++;
                        }
                    }
                }

                // With at most two uses, the allowed cases are one use (a boundary edge) or one
                // forward and one backward (an inner edge whose two triangles are consistently
                // oriented).
                void check_edges() const
                {
                    for (const auto& edge : edges_)
                    {
                        const auto& uses = edge.second;
                        if (uses.forward + uses.backward > 2)
                        {
                            fail("The surface is not a disk: the edge between vertices ",
                                smaller_end(edge.first), " and ", larger_end(edge.first),
                                " belongs to ", uses.forward + uses.backward, " triangles");
                        }
                        // Two uses in the same direction mean the two triangles run the shared
                        // edge the same way, so one of them is flipped relative to the other.
                        if (uses.forward == 2 || uses.backward == 2)
                        {
                            fail("The triangles on the edge between vertices ",
                                smaller_end(edge.first), " and ", larger_end(edge.first),
                                " are not consistently oriented");
                        }
                    }
                }

                // Starts with every vertex as its own component and merges the two sets at the
                // ends of each edge, taking one away from the count at each merge.
                void check_connected() const
                {
                    std::vector<index_t> parents(surface_.nb_vertices());
                    std::iota(parents.begin(), parents.end(), 0);
                    index_t components{surface_.nb_vertices()};
                    for (const auto& edge : edges_)
                    {
                        const auto a = find_root(parents, smaller_end(edge.first));
                        const auto b = find_root(parents, larger_end(edge.first));
                        if (a != b)
                        {
                            parents[a] = b;
                            components--;
                        }
                    }
                    // For two separate triangles, the 6 vertices and 6 edges give 4 merges,
                    // leaving 2 components.
                    if (components != 1)
                    {
                        fail("The surface is not a disk: it has ", components,
                            " connected components");
                    }
                }

                std::vector<index_t> single_boundary_loop() const
                {
                    // Each boundary edge, in the direction its triangle runs it,
                    // links a vertex to the next one along its loop.
                    std::vector<index_t> next(surface_.nb_vertices(), NO_ID);
                    for (const auto& edge : edges_)
                    {
                        if (edge.second.forward + edge.second.backward != 1)
                        {
                            continue;
                        }
                        auto from = smaller_end(edge.first);
                        auto to = larger_end(edge.first);
                        if (edge.second.backward == 1)
                        {
                            std::swap(from, to);
                        }
                        // Two boundary edges leaving one vertex make it pinched, as where two
                        // triangles meet only at a shared corner: they are connected through that
                        // vertex, but the boundary passes through it twice.
                        if (next[from] != NO_ID)
                        {
                            fail(
                                "The surface is not a disk: its boundary touches itself "
                                "at "
                                "vertex ",
                                from);
                        }
                        next[from] = to;
                    }
                    // Consistent orientation gives every vertex as many
                    // incoming boundary edges as outgoing ones, so `next` is a
                    // permutation of the boundary vertices: its cycles are the
                    // loops.
                    std::vector<index_t> loop;
                    std::vector<bool> visited(surface_.nb_vertices(), false);
                    index_t nb_loops{0};
                    // Scans starts in index order, so the returned loop begins at the
                    // smallest-indexed boundary vertex; later cycles are only counted, not
                    // recorded.
                    for (index_t start = 0; start < surface_.nb_vertices(); start++)
                    {
                        if (next[start] == NO_ID || visited[start])
                        {
                            continue;
                        }
                        nb_loops++;
                        // Follows next until it comes back to an already visited vertex, which is
                        // start once the cycle closes.
                        for (auto v = start; !visited[v]; v = next[v])
                        {
                            visited[v] = true;
                            if (nb_loops == 1)
                            {
                                loop.push_back(v);
                            }
                        }
                    }
                    // A closed surface such as a tetrahedron has no edge with a single use, so
                    // next stays empty.
                    if (nb_loops == 0)
                    {
                        fail("The surface is not a disk: it has no boundary");
                    }
                    if (nb_loops > 1)
                    {
                        fail("The surface is not a disk: it has ", nb_loops, " boundary loops");
                    }
                    return loop;
                }

                const TriangulatedSurface<3>& surface_;
                const char* operation_;
                // Use counts per undirected edge, keyed by edge_key; filled once by collect_edges,
                // and its size is E in the Euler characteristic.
                absl::flat_hash_map<std::uint64_t, EdgeUses> edges_;
            };
        } // namespace

        std::vector<index_t> disk_boundary_loop(
            const TriangulatedSurface<3>& surface, const char* operation)
        {
            // A checker is built for each call and holds a reference to the surface only for the
            // length of the call.
            return DiskChecker{surface, operation}.boundary_loop();
        }
    } // namespace detail
} // namespace orvel
