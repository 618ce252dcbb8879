#include "frame_field/detail/cell_search.h"

#include <absl/container/flat_hash_map.h>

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
            // the box, in a fixed order; align(neighbour chart) re-expresses
            // the neighbour in the current chart. visit returns false to stop.
            template <index_t dimension>
            struct CellSearchTraits;

            template <>
            struct CellSearchTraits<1>
            {
                using Mesh = EdgedCurve<3>;

                static Segment<3> element(const Mesh& mesh, index_t edge)
                {
                    return mesh.segment(edge);
                }

                template <typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t edge,
                                               const CornerParameters<1>& parameters,
                                               const BoundingBox<1>& box, Visit&& visit)
                {
                    for (local_index_t i = 0; i < 2; i++)
                    {
                        if (!box.contains(parameters[i]))
                        {
                            continue;
                        }
                        const auto vertex = mesh.edge_vertex({edge, i});
                        for (const auto& around : mesh.edges_around_vertex(vertex))
                        {
                            const auto align = [&](const CornerParameters<1>& neighbour) {
                                return align_neighbour_parameters(
                                    parameters, i, neighbour, around.vertex_id);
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

                template <typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t polygon,
                                               const CornerParameters<2>& parameters,
                                               const BoundingBox<2>& box, Visit&& visit)
                {
                    for (local_index_t k = 0; k < 3; k++)
                    {
                        if (!box.intersects(
                                Segment<2>{parameters[k], parameters[(k + 1) % 3]}))
                        {
                            continue;
                        }
                        const auto adjacent = mesh.polygon_adjacent_edge({polygon, k});
                        if (!adjacent)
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

                template <typename Visit>
                static void for_each_neighbour(const Mesh& mesh, index_t tetrahedron,
                                               const CornerParameters<3>& parameters,
                                               const BoundingBox<3>& box, Visit&& visit)
                {
                    for (local_index_t k = 0; k < 4; k++)
                    {
                        const PolyhedronFacet facet{tetrahedron, k};
                        std::array<local_index_t, 3> facet_corners;
                        for (local_index_t m = 0; m < 3; m++)
                        {
                            facet_corners[m] =
                                mesh.polyhedron_facet_vertex_id({facet, m});
                        }
                        if (!box.intersects(Triangle<3>{parameters[facet_corners[0]],
                                                        parameters[facet_corners[1]],
                                                        parameters[facet_corners[2]]}))
                        {
                            continue;
                        }
                        const auto adjacent = mesh.polyhedron_adjacent_facet(facet);
                        if (!adjacent)
                        {
                            continue;
                        }
                        const auto neighbour_id = adjacent->polyhedron_id;
                        const auto align = [&](const CornerParameters<3>& neighbour)
                        {
                            const auto shared = mesh.polyhedron_facet_vertices(facet);
                            const auto far = mesh.polyhedron_vertex(
                                {neighbour_id, adjacent->facet_id});
                            std::array<local_index_t, 3> current_vertices;
                            std::array<local_index_t, 3> neighbour_vertices;
                            for (local_index_t l = 0; l < 3; l++)
                            {
                                current_vertices[l] =
                                    mesh.vertex_in_polyhedron(tetrahedron, shared[l])
                                        .value();
                                neighbour_vertices[l] =
                                    mesh.vertex_in_polyhedron(neighbour_id, shared[l])
                                        .value();
                            }
                            return align_neighbour_parameters(
                                parameters, current_vertices, neighbour,
                                neighbour_vertices,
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
                CellSearch(const Mesh& mesh,
                           const ComponentAttributes<dimension>& attributes,
                           const std::vector<bool>& singular_elements,
                           const Point<dimension>& centre)
                    : mesh_(mesh),
                      attributes_(attributes),
                      singular_elements_(singular_elements),
                      cell_(centre)
                {
                }

                absl::optional<Cell> locate(index_t start)
                {
                    cell_.visited.push_back(start);
                    unwrapped_parameters_.emplace(
                        start, attributes_.corner_parameters->value(start));
                    absl::InlinedVector<index_t, 16> queue{start};
                    bool all_found{false};
                    for (index_t front = 0; front < queue.size(); front++)
                    {
                        const auto element = queue[front];
                        // A copy: expanding inserts into the table.
                        const auto parameters = unwrapped_parameters_.at(element);
                        if (!all_found)
                        {
                            all_found = locate_corners(element, parameters);
                        }
                        const auto reached = expand(element, parameters);
                        if (!reached)
                        {
                            return absl::nullopt;
                        }
                        for (const auto neighbour : *reached)
                        {
                            queue.push_back(neighbour);
                            cell_.visited.push_back(neighbour);
                        }
                    }
                    if (!all_found)
                    {
                        return absl::nullopt;
                    }
                    return std::move(cell_);
                }

            private:
                /// Gives the element every missing corner within 0.01 of its
                /// chart; true when no corner is missing any more.
                bool locate_corners(index_t element,
                                    const CornerParameters<dimension>& parameters)
                {
                    const auto element3d = Traits::element(mesh_, element);
                    for (index_t k = 0; k < Cell::nb_corners; k++)
                    {
                        if (cell_.elements[k] != NO_ID ||
                            parameter_distance(cell_.corners[k], parameters) > 0.01)
                        {
                            continue;
                        }
                        cell_.elements[k] = element;
                        cell_.points[k] =
                            parameter_to_point(cell_.corners[k], parameters, element3d);
                    }
                    return std::find(cell_.elements.begin(), cell_.elements.end(),
                                     NO_ID) == cell_.elements.end();
                }

                /// The neighbours newly reached from the element; none at all
                /// when a singular neighbour touches the cell.
                absl::optional<absl::InlinedVector<index_t, 6>> expand(
                    index_t element, const CornerParameters<dimension>& parameters)
                {
                    absl::InlinedVector<index_t, 6> reached;
                    bool singular{false};
                    Traits::for_each_neighbour(
                        mesh_, element, parameters, cell_.box,
                        [&](index_t neighbour, const auto& align)
                        {
                            if (std::find(cell_.visited.begin(), cell_.visited.end(),
                                          neighbour) != cell_.visited.end())
                            {
                                return true;
                            }
                            if (singular_elements_[neighbour])
                            {
                                singular = true;
                                return false;
                            }
                            unwrapped_parameters_[neighbour] =
                                align(attributes_.corner_parameters->value(neighbour));
                            reached.push_back(neighbour);
                            return true;
                        });
                    if (singular)
                    {
                        return absl::nullopt;
                    }
                    return reached;
                }

                const Mesh& mesh_;
                const ComponentAttributes<dimension>& attributes_;
                const std::vector<bool>& singular_elements_;
                Cell cell_;
                absl::flat_hash_map<index_t, CornerParameters<dimension>>
                    unwrapped_parameters_;
            };

            template <index_t dimension>
            absl::optional<ExtractionCell<dimension>> locate_cell(
                const typename CellSearchTraits<dimension>::Mesh& mesh,
                const ComponentAttributes<dimension>& attributes,
                const std::vector<bool>& singular_elements,
                const Point<dimension>& centre, index_t start)
            {
                return CellSearch<dimension>{mesh, attributes, singular_elements, centre}
                    .locate(start);
            }

            std::vector<bool> copy_flags(const VariableAttribute<bool>& flags,
                                         index_t nb_elements)
            {
                std::vector<bool> copy(nb_elements);
                for (index_t element = 0; element < nb_elements; element++)
                {
                    copy[element] = flags.value(element);
                }
                return copy;
            }
        }  // namespace

        absl::optional<EdgeCell> locate_edge_cell(
            const EdgedCurve<3>& mesh, const ComponentAttributes<1>& attributes,
            const std::vector<bool>& singular_elements, const Point<1>& centre,
            index_t start_edge)
        {
            return locate_cell<1>(mesh, attributes, singular_elements, centre,
                                  start_edge);
        }

        absl::optional<QuadrangleCell> locate_quadrangle_cell(
            const TriangulatedSurface<3>& mesh, const ComponentAttributes<2>& attributes,
            const std::vector<bool>& singular_elements, const Point<2>& centre,
            index_t start_polygon)
        {
            return locate_cell<2>(mesh, attributes, singular_elements, centre,
                                  start_polygon);
        }

        absl::optional<HexahedronCell> locate_hexahedron_cell(
            const TetrahedralSolid<3>& mesh, const ComponentAttributes<3>& attributes,
            const std::vector<bool>& singular_elements, const Point<3>& centre,
            index_t start_tetrahedron)
        {
            return locate_cell<3>(mesh, attributes, singular_elements, centre,
                                  start_tetrahedron);
        }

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
            return singular_tetrahedra(mesh, *attributes.singularities);
        }
    }  // namespace detail
}  // namespace orvel
