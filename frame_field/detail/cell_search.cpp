/*
 * Finds, for a cell centred at a parameter-space point, the mesh element and 3D point of each of
 * its corners, by a breadth-first walk over a component mesh of curve edges, triangles or
 * tetrahedra. The walk starts from one element and re-expresses each neighbour's corner parameters
 * in the start element's chart, so charts stay continuous with the start. Each corner goes to the
 * first element, in walk order, whose chart contains it. Only neighbours whose shared vertex, edge
 * or facet touches the cell box are walked. The search fails when one of them is singular, or when
 * corners remain unplaced once the walk ends.
 */
#include "frame_field/detail/cell_search.h"

#include <absl/container/inlined_vector.h>

#include <algorithm>

#include "platform/mesh/edged_curve.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // What differs between the dimensions: the component mesh, the 3D
            // element of an element, and how the neighbours of an element are
            // met. for_each_neighbour calls visit(neighbour, align) for every
            // neighbour across a vertex, edge or facet whose parameters touch
            // the box and that is not `reached`, in a fixed order;
            // align(neighbour chart) re-expresses the neighbour in the
            // current chart. visit returns false to stop. The three tests are
            // independent, so each dimension makes the cheapest first.
            template <index_t dimension>
            struct CellSearchTraits;

            /// BoundingBox<3>::intersects(Triangle<3>), with two cheap
            /// verdicts made first. A triangle whose bounding box misses the
            /// box fails the platform's own first step. A triangle with a
            /// vertex inside the box, farther from its sides than any
            /// rounding of the separating-axis projections, passes every axis.
            bool touches(const BoundingBox<3>& box, const std::array<Point<3>, 3>& triangle)
            {
                const auto& min = box.min();
                const auto& max = box.max();
                // The first loop rejects on the first axis whose triangle extent lies wholly
                // outside the box. Meanwhile it grows the margin to the largest box coordinate
                // magnitude, at least 1. Example: box [0, 2]^3 gives margin 2e-7, so a vertex at
                // (1, 1, 1) returns true at once, while one at (0, 1, 1) lies on a side and falls
                // through to the exact test.
                double margin{1.};
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    const double a = triangle[0].value(axis);
                    const double b = triangle[1].value(axis);
                    const double c = triangle[2].value(axis);
                    if (std::min({a, b, c}) > max.value(axis) ||
                        std::max({a, b, c}) < min.value(axis))
                    {
                        return false;
                    }
                    margin =
                        std::max({margin, std::fabs(min.value(axis)), std::fabs(max.value(axis))});
                }
                margin *= 1e-7;
                for (const auto& vertex : triangle)
                {
                    bool inside{true};
                    for (local_index_t axis = 0; axis < 3 && inside; axis++)
                    {
                        inside = vertex.value(axis) > min.value(axis) + margin &&
                                 vertex.value(axis) < max.value(axis) - margin;
                    }
                    if (inside)
                    {
                        return true;
                    }
                }
                // Neither shortcut decided the case, so the full platform test runs.
                return box.intersects(Triangle<3>{triangle});
            }

            template <>
            struct CellSearchTraits<1>
            {
                using Mesh = EdgedCurve<3>;

                static Segment<3> element(const Mesh& mesh, index_t edge)
                {
                    return mesh.segment(edge);
                }

                template <typename Reached, typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t edge,
                                               const CornerParameters<1>& parameters,
                                               const BoundingBox<1>& box, const Reached& reached,
                                               Visit&& visit)
                {
                    // An endpoint counts when its 1D parameter lies in the box. The edges around
                    // it include the current edge, which is already visited and so is skipped
                    // through reached.
                    for (local_index_t i = 0; i < 2; i++)
                    {
                        if (!box.contains(parameters[i]))
                        {
                            continue;
                        }
                        const auto vertex = mesh.edge_vertex({edge, i});
                        for (const auto& around : mesh.edges_around_vertex(vertex))
                        {
                            if (reached(around.edge_id))
                            {
                                continue;
                            }
                            // Captures `around` and `i` by reference, so visit must call it before
                            // returning, while they still hold the current values.
                            const auto align = [&](const CornerParameters<1>& neighbour) {
                                return align_neighbour_parameters(parameters, i, neighbour,
                                                                  around.vertex_id);
                            };
                            if (!visit(around.edge_id, align))
                            {
                                return;
                            }
                        }
                    }
                }
            };

            template <>
            struct CellSearchTraits<2>
            {
                using Mesh = TriangulatedSurface<3>;

                static Triangle<3> element(const Mesh& mesh, index_t polygon)
                {
                    return mesh.triangle(polygon);
                }

                template <typename Reached, typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t polygon,
                                               const CornerParameters<2>& parameters,
                                               const BoundingBox<2>& box, const Reached& reached,
                                               Visit&& visit)
                {
                    // Edge k runs from corner k to corner (k + 1) mod 3 in parameter space; for
                    // example, k = 2 is the edge from corner 2 back to corner 0.
                    for (local_index_t k = 0; k < 3; k++)
                    {
                        if (!box.intersects(Segment<2>{parameters[k], parameters[(k + 1) % 3]}))
                        {
                            continue;
                        }
                        const auto adjacent = mesh.polygon_adjacent_edge({polygon, k});
                        // A border edge has no adjacent polygon and adds no neighbour.
                        if (!adjacent || reached(adjacent->polygon_id))
                        {
                            continue;
                        }
                        const auto align = [&](const CornerParameters<2>& neighbour) {
                            return align_neighbour_parameters(parameters, k, neighbour,
                                                              adjacent->edge_id);
                        };
                        if (!visit(adjacent->polygon_id, align))
                        {
                            return;
                        }
                    }
                }
            };

            template <>
            struct CellSearchTraits<3>
            {
                using Mesh = TetrahedralSolid<3>;

                static Tetrahedron element(const Mesh& mesh, index_t tetrahedron)
                {
                    return mesh.tetrahedron(tetrahedron);
                }

                template <typename Reached, typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t tetrahedron,
                                               const CornerParameters<3>& parameters,
                                               const BoundingBox<3>& box, const Reached& reached,
                                               Visit&& visit)
                {
                    // Adjacency and the reached check come before the facet triangle is built,
                    // since touches is the costly test here.
                    for (local_index_t k = 0; k < 4; k++)
                    {
                        const PolyhedronFacet facet{tetrahedron, k};
                        const auto adjacent = mesh.polyhedron_adjacent(facet);
                        if (!adjacent || reached(*adjacent))
                        {
                            continue;
                        }
                        // The local indices, in this tetrahedron, of the facet's three vertices,
                        // used to pick their parameter points.
                        std::array<local_index_t, 3> facet_corners;
                        for (local_index_t m = 0; m < 3; m++)
                        {
                            facet_corners[m] = mesh.polyhedron_facet_vertex_id({facet, m});
                        }
                        const std::array<Point<3>, 3> triangle{{parameters[facet_corners[0]],
                                                                parameters[facet_corners[1]],
                                                                parameters[facet_corners[2]]}};
                        if (!touches(box, triangle))
                        {
                            continue;
                        }
                        const auto neighbour_id = *adjacent;
                        // The shared facet's index in the neighbour is needed
                        // only for a neighbour newly reached.
                        const auto align = [&](const CornerParameters<3>& neighbour)
                        {
                            const auto shared = mesh.polyhedron_facet_vertices(facet);
                            // The neighbour's vertex off the shared facet is taken as the vertex
                            // whose local index equals the shared facet's index in the neighbour.
                            const auto far = mesh.polyhedron_vertex(
                                {neighbour_id,
                                 mesh.polyhedron_adjacent_facet(facet).value().facet_id});
                            std::array<local_index_t, 3> current_vertices;
                            std::array<local_index_t, 3> neighbour_vertices;
                            // Each shared vertex is looked up in both tetrahedra by its mesh id,
                            // so the two local orderings of the facet need not agree.
                            for (local_index_t l = 0; l < 3; l++)
                            {
                                current_vertices[l] =
                                    mesh.vertex_in_polyhedron(tetrahedron, shared[l]).value();
                                neighbour_vertices[l] =
                                    mesh.vertex_in_polyhedron(neighbour_id, shared[l]).value();
                            }
                            return align_neighbour_parameters(
                                parameters, current_vertices, neighbour, neighbour_vertices,
                                mesh.vertex_in_polyhedron(neighbour_id, far).value());
                        };
                        if (!visit(neighbour_id, align))
                        {
                            return;
                        }
                    }
                }
            };

            /// The search state of one cell: the cell, the queue, and every
            /// reached element's chart re-expressed in the start chart.
            template <index_t dimension>
            class CellSearch
            {
                using Traits = CellSearchTraits<dimension>;
                using Mesh = typename Traits::Mesh;
                using Cell = ExtractionCell<dimension>;

            public:
                // Keeps references to the mesh, the attributes and the flags, which must outlive
                // the search. The cell is built from the centre alone, and its corners and box are
                // read from it later.
                CellSearch(const Mesh& mesh, const ComponentAttributes<dimension>& attributes,
                           const std::vector<bool>& singular_elements,
                           const Point<dimension>& centre)
                    : mesh_(mesh),
                      attributes_(attributes),
                      singular_elements_(singular_elements),
                      cell_(centre)
                {
                }

                // Expansion goes on after every corner is placed, so every element reached through
                // the box is checked for singularity before a cell is returned. Call this only
                // once: the cell is moved out at the end.
                absl::optional<Cell> locate(index_t start)
                {
                    // `visited` is the queue itself: elements are queued in the
                    // order they are reached, and the front only moves on.
                    cell_.visited.push_back(start);
                    // The start element keeps its own chart, which is the frame every other chart
                    // is re-expressed in.
                    unwrapped_parameters_.push_back(attributes_.corner_parameters->value(start));
                    bool all_found{false};
                    for (index_t front = 0; front < cell_.visited.size(); front++)
                    {
                        const auto element = cell_.visited[front];
                        // A copy: expanding appends to the table.
                        const auto parameters = unwrapped_parameters_[front];
                        if (!all_found)
                        {
                            // Once all corners are placed, no later element is tested, so each
                            // corner keeps the first element that contained it.
                            all_found = locate_corners(element, parameters);
                        }
                        if (!expand(element, parameters))
                        {
                            return absl::nullopt;
                        }
                    }
                    if (!all_found)
                    {
                        // The walk ran out while some corner lay in no reached chart.
                        return absl::nullopt;
                    }
                    return std::move(cell_);
                }

            private:
                /// Gives the element every missing corner that lies in its
                /// chart (NearChart); true when no corner is missing any more.
                bool locate_corners(index_t element, const CornerParameters<dimension>& parameters)
                {
                    // A corner already placed, or lying outside this chart, is skipped. The 3D
                    // element is fetched only when some corner is actually placed here.
                    const NearChart<dimension> chart{parameters};
                    absl::optional<decltype(Traits::element(mesh_, element))> element3d;
                    for (index_t k = 0; k < Cell::nb_corners; k++)
                    {
                        if (cell_.elements[k] != NO_ID || !chart.contains(cell_.corners[k]))
                        {
                            continue;
                        }
                        if (!element3d)
                        {
                            element3d = Traits::element(mesh_, element);
                        }
                        cell_.elements[k] = element;
                        // The corner's point is its 3D position inside the element, found from the
                        // unwrapped chart so that it agrees with the corner's coordinates.
                        cell_.points[k] =
                            parameter_to_point(cell_.corners[k], parameters, *element3d);
                    }
                    // While any corner is still NO_ID this returns false, and locate keeps calling
                    // it on later elements.
                    return std::find(cell_.elements.begin(), cell_.elements.end(), NO_ID) ==
                           cell_.elements.end();
                }

                /// Queues the neighbours newly reached from the element, with
                /// their re-expressed charts; false, queueing nothing, when a
                /// singular neighbour touches the cell.
                bool expand(index_t element, const CornerParameters<dimension>& parameters)
                {
                    // Neighbours are gathered locally first, so a singular one leaves the queue
                    // unchanged; the false return then makes locate give up.
                    absl::InlinedVector<index_t, 6> reached;
                    absl::InlinedVector<CornerParameters<dimension>, 6> charts;
                    bool singular{false};
                    // A linear search over the queue, which doubles as the reached set. Neighbours
                    // gathered during this call are not in it yet.
                    const auto is_visited = [this](index_t neighbour) {
                        return std::find(cell_.visited.begin(), cell_.visited.end(), neighbour) !=
                               cell_.visited.end();
                    };
                    Traits::for_each_neighbour(
                        mesh_, element, parameters, cell_.box, is_visited,
                        [&](index_t neighbour, const auto& align)
                        {
                            if (singular_elements_[neighbour])
                            {
                                singular = true;
                                return false;
                            }
                            const auto chart =
                                align(attributes_.corner_parameters->value(neighbour));
                            // A neighbour met twice (across two vertices or
                            // edges) keeps its last re-expression everywhere.
                            for (index_t r = 0; r < reached.size(); r++)
                            {
                                if (reached[r] == neighbour)
                                {
                                    charts[r] = chart;
                                }
                            }
                            // The neighbour is appended even when already gathered, so it is
                            // queued once per meeting, and all its copies carry the final chart.
                            reached.push_back(neighbour);
                            charts.push_back(chart);
                            return true;
                        });
                    if (singular)
                    {
                        return false;
                    }
                    // Appended in meeting order, which keeps visited and unwrapped_parameters_
                    // aligned index for index.
                    for (index_t r = 0; r < reached.size(); r++)
                    {
                        cell_.visited.push_back(reached[r]);
                        unwrapped_parameters_.push_back(charts[r]);
                    }
                    return true;
                }

                const Mesh& mesh_;
                const ComponentAttributes<dimension>& attributes_;
                // Indexed by element id, with one flag per element of the mesh.
                const std::vector<bool>& singular_elements_;
                // Holds the corners, the box, the visited queue and the elements and points placed
                // so far.
                Cell cell_;
                /// The chart of visited[i], in the start element's chart.
                absl::InlinedVector<CornerParameters<dimension>, 16> unwrapped_parameters_;
            };

            template <index_t dimension>
            absl::optional<ExtractionCell<dimension>> locate_cell(
                const typename CellSearchTraits<dimension>::Mesh& mesh,
                const ComponentAttributes<dimension>& attributes,
                const std::vector<bool>& singular_elements, const Point<dimension>& centre,
                index_t start)
            {
                // The search object is a temporary, so its references and the moved-out cell are
                // needed only during this call.
                return CellSearch<dimension>{mesh, attributes, singular_elements, centre}.locate(
                    start);
            }

            // Copies the flags of elements 0 to nb_elements - 1 into a plain vector, which the
            // walk reads once per neighbour.
            std::vector<bool> copy_flags(const VariableAttribute<bool>& flags, index_t nb_elements)
            {
                std::vector<bool> copy(nb_elements);
                for (index_t element = 0; element < nb_elements; element++)
                {
                    copy[element] = flags.value(element);
                }
                return copy;
            }
        }  // namespace

        // Edge cells walk across the shared vertices of the curve.
        absl::optional<EdgeCell> locate_edge_cell(const EdgedCurve<3>& mesh,
                                                  const ComponentAttributes<1>& attributes,
                                                  const std::vector<bool>& singular_elements,
                                                  const Point<1>& centre, index_t start_edge)
        {
            return locate_cell<1>(mesh, attributes, singular_elements, centre, start_edge);
        }

        // Quadrangle cells walk across shared triangle edges.
        absl::optional<QuadrangleCell> locate_quadrangle_cell(
            const TriangulatedSurface<3>& mesh, const ComponentAttributes<2>& attributes,
            const std::vector<bool>& singular_elements, const Point<2>& centre,
            index_t start_polygon)
        {
            return locate_cell<2>(mesh, attributes, singular_elements, centre, start_polygon);
        }

        // Hexahedron cells walk across shared tetrahedron facets.
        absl::optional<HexahedronCell> locate_hexahedron_cell(
            const TetrahedralSolid<3>& mesh, const ComponentAttributes<3>& attributes,
            const std::vector<bool>& singular_elements, const Point<3>& centre,
            index_t start_tetrahedron)
        {
            return locate_cell<3>(mesh, attributes, singular_elements, centre, start_tetrahedron);
        }

        // One flag per edge, copied from the component's singularity attribute.
        std::vector<bool> singular_elements(const EdgedCurve<3>& mesh,
                                            const ComponentAttributes<1>& attributes)
        {
            return copy_flags(*attributes.singularities, mesh.nb_edges());
        }

        std::vector<bool> singular_elements(const TriangulatedSurface<3>& mesh,
                                            const ComponentAttributes<2>& attributes)
        {
            return copy_flags(*attributes.singularities, mesh.nb_polygons());
        }

        std::vector<bool> singular_elements(const TetrahedralSolid<3>& mesh,
                                            const ComponentAttributes<3>& attributes)
        {
            // Tetrahedra take their flags from singular_tetrahedra instead of a direct copy of the
            // attribute.
            return singular_tetrahedra(mesh, *attributes.singularities);
        }
    }  // namespace detail
}  // namespace orvel
