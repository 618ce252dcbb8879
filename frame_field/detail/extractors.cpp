/*
 * Builds, for each component of the BRep, a mesh of what the frame-field parameterization yields:
 * integer parameter points per block, or unit edges, quadrangles or hexahedra per line, surface or
 * block. Each extractor first calls checked_singular_elements. It counts the candidates of every
 * non-singular element and estimates the memory needed, and it throws before any mesh is created.
 * Points are then mapped straight into their tetrahedron. Cells are collected as searches, and
 * each search is located from its start element in Morton order of that element's barycenter. Each
 * result corner becomes a vertex, tagged through a vertex attribute with the element it came from.
 * The attribute maps are read with at(), so every walked component needs an entry.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame_field/detail/cell_search.h"
#include "frame_field/detail/extraction_memory.h"
#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "platform/basic/available_memory.h"
#include "platform/basic/logger.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/hybrid_solid_builder.h"
#include "platform/mesh/morton_order.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/polygonal_surface_builder.h"
#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    namespace
    {
        using detail::ComponentAttributes;
        using detail::CornerParameters;

        // What differs between the extractors of edges, quadrangles and
        // hexahedra: the component walked, its mesh, the result mesh and how
        // a located cell becomes an element.
        template <index_t dimension>
        struct CellExtraction;

        // Lines: the edged curve is walked and rebuilt as unit edges, each made from the two
        // corners of a located interval.
        template <>
        struct CellExtraction<1>
        {
            using ComponentMesh = EdgedCurve<3>;
            using ResultMesh = EdgedCurve<3>;
            using Builder = EdgedCurveBuilder<3>;

            // Unlike surfaces and blocks, the line mesh is already of the walked type, so no cast
            // is needed.
            static const ComponentMesh& mesh(const Line3D& line) { return line.get_mesh(); }
            static index_t nb_elements(const ComponentMesh& mesh) { return mesh.nb_edges(); }
            static Point<3> position(const ComponentMesh& mesh, index_t edge)
            {
                // Used only as a Morton sort key for the searches that start on this edge.
                return mesh.segment(edge).barycenter();
            }
            static absl::optional<detail::EdgeCell> locate(const ComponentMesh& mesh,
                                                           const ComponentAttributes<1>& attributes,
                                                           const std::vector<bool>& singular,
                                                           const Point<1>& centre, index_t start)
            {
                return detail::locate_edge_cell(mesh, attributes, singular, centre, start);
            }
            static void create_element(Builder& builder, const std::array<index_t, 2>& vertices)
            {
                builder.create_edge(vertices[0], vertices[1]);
            }
        };

        // Surfaces: the triangles are walked, and each located unit square becomes a four-vertex
        // polygon.
        template <>
        struct CellExtraction<2>
        {
            using ComponentMesh = TriangulatedSurface<3>;
            using ResultMesh = PolygonalSurface<3>;
            using Builder = PolygonalSurfaceBuilder<3>;

            static const ComponentMesh& mesh(const Surface3D& surface)
            {
                // A reference dynamic_cast throws std::bad_cast if the surface mesh is not
                // triangulated.
                return dynamic_cast<const ComponentMesh&>(surface.get_mesh());
            }
            static index_t nb_elements(const ComponentMesh& mesh) { return mesh.nb_polygons(); }
            static Point<3> position(const ComponentMesh& mesh, index_t polygon)
            {
                return mesh.triangle(polygon).barycenter();
            }
            static absl::optional<detail::QuadrangleCell> locate(
                const ComponentMesh& mesh, const ComponentAttributes<2>& attributes,
                const std::vector<bool>& singular, const Point<2>& centre, index_t start)
            {
                return detail::locate_quadrangle_cell(mesh, attributes, singular, centre, start);
            }
            static void create_element(Builder& builder, const std::array<index_t, 4>& vertices)
            {
                // The polygon takes its vertices in the corner order that locate_quadrangle_cell
                // returned.
                builder.create_polygon(vertices);
            }
        };

        // Blocks: the tetrahedra are walked, and each located unit cube becomes an eight-vertex
        // hexahedron.
        template <>
        struct CellExtraction<3>
        {
            using ComponentMesh = TetrahedralSolid<3>;
            using ResultMesh = HybridSolid<3>;
            using Builder = HybridSolidBuilder<3>;

            static const ComponentMesh& mesh(const Block3D& block)
            {
                // This throws std::bad_cast if the block mesh is not tetrahedral.
                return dynamic_cast<const ComponentMesh&>(block.get_mesh());
            }
            static index_t nb_elements(const ComponentMesh& mesh) { return mesh.nb_polyhedra(); }
            static Point<3> position(const ComponentMesh& mesh, index_t tetrahedron)
            {
                return mesh.tetrahedron(tetrahedron).barycenter();
            }
            static absl::optional<detail::HexahedronCell> locate(
                const ComponentMesh& mesh, const ComponentAttributes<3>& attributes,
                const std::vector<bool>& singular, const Point<3>& centre, index_t start)
            {
                return detail::locate_hexahedron_cell(mesh, attributes, singular, centre, start);
            }
            static void create_element(Builder& builder, const std::array<index_t, 8>& vertices)
            {
                builder.create_hexahedron(vertices);
            }
        };

        // Every result mesh tags its vertices with their source element under this one name.
        // Vertices never set read NO_ID, and a second call returns the same attribute.
        std::shared_ptr<VariableAttribute<index_t>> element_attribute(const VertexSet& mesh)
        {
            return mesh.vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, index_t>(
                    FrameFieldParameterization::mesh_element_attribute_name, NO_ID,
                    AttributeProperties{true, false});
        }

        /// What an extraction tries and finds, named in its refusals:
        /// "integer points" and "integer points", "unit parameter cubes" and
        /// "hexahedra", ...; and the bytes it holds per element found.
        struct ExtractionKind
        {
            // Prefix of every refusal message.
            const char* tag;
            // Names what is tried, in the count-limit messages.
            const char* candidates;
            // Names what is produced, in the memory message.
            const char* found;
            // Multiplied by the summed chart measure to estimate the peak memory.
            double bytes_per_found;
        };

        /// The singular elements of every component, in range order, once
        /// the candidates that the extraction will try on the other elements
        /// are known to stay within max_extraction_candidates, and what it
        /// finds (about the total measure of their charts) to fit in the
        /// memory available: else throws, before anything is created.
        template <index_t dimension, typename Components, typename AttributeMap>
        std::vector<std::vector<bool>> checked_singular_elements(const Components& components,
                                                                 const AttributeMap& attribute_map,
                                                                 bool cells,
                                                                 const ExtractionKind& kind)
        {
            using Extraction = CellExtraction<dimension>;
            // One flag vector per component, in iteration order. Callers index it with a running
            // counter, so they must iterate the components in the same order.
            std::vector<std::vector<bool>> singular;
            // Counted as a double so that a huge count grows to infinity instead of wrapping.
            double total{0.};
            double measure{0.};
            for (const auto& component : components)
            {
                const auto& attributes = attribute_map.at(component.id());
                const auto& mesh = Extraction::mesh(component);
                singular.push_back(detail::singular_elements(mesh, attributes));
                for (index_t element = 0; element < Extraction::nb_elements(mesh); element++)
                {
                    // Singular elements are skipped in the extraction too, so they add neither
                    // candidates nor measure.
                    if (!singular.back()[element])
                    {
                        const auto& parameters = attributes.corner_parameters->value(element);
                        // With cells true, cell centres are counted. With cells false, integer
                        // points are counted.
                        total += detail::candidate_count(parameters, cells);
                        // The chart measure stands in for the number of results: about one unit
                        // cell or integer point per unit of measure.
                        measure += detail::chart_measure(parameters);
                    }
                }
            }
            // This is tested before the limit, which infinity would also exceed, so that this case
            // gets its own message.
            if (std::isinf(total))
            {
                throw QuenmarException{
                    kind.tag, " The parameterization reaches 2^52 in parameter space, where its ",
                    kind.candidates,
                    " cannot be counted exactly; compute it with a larger cell size"};
            }
            // Written negated so that a NaN total, whose every comparison is false, is refused as
            // well.
            if (!(total <= detail::max_extraction_candidates))
            {
                throw QuenmarException{kind.tag,
                                       " The parameterization gives ",
                                       total,
                                       " ",
                                       kind.candidates,
                                       " to try, more than the limit of ",
                                       detail::max_extraction_candidates,
                                       "; compute it with a larger cell size"};
            }
            // Runs after the count limit. Either refusal thus happens before any result mesh
            // exists.
            detail::check_extraction_memory(measure, kind.bytes_per_found, available_memory_bytes(),
                                            kind.tag, kind.found);
            return singular;
        }

        /// Calls visit(point) for every point min + offset + (i, j, k) with
        /// whole i, j, k up to max - last_below on every axis, the first axis
        /// outermost.
        template <index_t dimension, local_index_t axis = 0, typename Visit>
        void for_each_candidate(const BoundingBox<dimension>& box, double last_below, double offset,
                                Point<dimension>& point, Visit& visit)
        {
            // All axes are fixed, so the point is complete.
            if constexpr (axis == dimension)
            {
                visit(point);
            }
            else
            {
                // For integer points last_below is 0. For centres it is 1, so the last centre
                // stays inside the box. For example, with min 2 and max 4, the integer points are
                // 2, 3, 4 and the centres are 2.5, 3.5.
                const double last = box.max().value(axis) - last_below;
                // If min is above last, this axis yields nothing, and so no candidate is visited
                // at all.
                for (double x = box.min().value(axis); x <= last; x += 1.)
                {
                    // The one point is shared through the recursion. Inner axes overwrite their
                    // coordinate on each step while the outer coordinates stay set.
                    point.set_value(axis, x + offset);
                    for_each_candidate<dimension, axis + 1>(box, last_below, offset, point, visit);
                }
            }
        }

        /// The candidates of an element kept for extraction: integer points
        /// (offset 0, up to the box maximum) or cell centres (offset 0.5, up
        /// to the maximum minus 1) that lie in the element's chart (NearChart),
        /// in loop order. An element whose parameters are not finite has none.
        template <index_t dimension>
        absl::InlinedVector<Point<dimension>, 8> kept_candidates(
            const CornerParameters<dimension>& parameters, bool centres)
        {
            absl::InlinedVector<Point<dimension>, 8> kept;
            // An element with a non-finite corner gets no candidates, and its box is never
            // computed.
            if (!detail::has_finite_corners(parameters))
            {
                return kept;
            }
            const auto box = detail::integer_bounding_box(parameters);
            const detail::NearChart<dimension> chart{parameters};
            Point<dimension> candidate;
            // Passed as an lvalue Visit& and appends to kept by reference. Points outside the
            // chart are dropped.
            auto keep = [&](const Point<dimension>& point)
            {
                if (chart.contains(point))
                {
                    kept.push_back(point);
                }
            };
            // Centres sit half a unit past each integer and stop one unit before the maximum.
            // Integer points run up to the maximum.
            for_each_candidate(box, centres ? 1. : 0., centres ? 0.5 : 0., candidate, keep);
            return kept;
        }

        /// A cell to locate: its centre and the element whose chart keeps it.
        template <index_t dimension>
        struct Search
        {
            // The element the search starts from, whose chart kept the centre.
            index_t element;
            // The centre in parameter space.
            Point<dimension> centre;
        };

        /// What the extraction keeps of a located cell.
        template <index_t dimension>
        struct LocatedCell
        {
            // Corner positions in space, in the order the cell lookup returned.
            std::array<Point<3>, detail::ExtractionCell<dimension>::nb_corners> points;
            // Per corner, the element it was found in, later written to the vertex attribute.
            std::array<index_t, detail::ExtractionCell<dimension>::nb_corners> elements;
        };

        /// The cells of the kept centres of every element that is not
        /// singular, in element then candidate order; absent where the search
        /// finds no cell.
        template <index_t dimension>
        std::vector<absl::optional<LocatedCell<dimension>>> located_cells(
            const typename CellExtraction<dimension>::ComponentMesh& mesh,
            const ComponentAttributes<dimension>& attributes, const std::vector<bool>& singular)
        {
            using Extraction = CellExtraction<dimension>;
            // Collected first so that they can be run in a different order from the one they are
            // stored in.
            std::vector<Search<dimension>> searches;
            for (index_t element = 0; element < Extraction::nb_elements(mesh); element++)
            {
                // This is the same skip as in the counting, so the checked totals cover exactly
                // these searches.
                if (singular[element])
                {
                    continue;
                }
                for (const auto& centre :
                     kept_candidates<dimension>(attributes.corner_parameters->value(element), true))
                {
                    searches.push_back({element, centre});
                }
            }
            // Searches are independent: run them along a space-filling curve
            // through their start elements, so that nearby searches, which
            // walk the same elements, follow one another while those elements
            // are in cache.
            std::vector<Point<3>> positions;
            // positions runs parallel to searches: entry s is the barycenter of
            // searches[s].element.
            positions.reserve(searches.size());
            for (const auto& search : searches)
            {
                positions.push_back(Extraction::position(mesh, search.element));
            }
            // Sized and indexed like searches, so the output stays in element then candidate order
            // whatever order the searches run in.
            std::vector<absl::optional<LocatedCell<dimension>>> located(searches.size());
            // Each s indexes both searches and located.
            for (const auto s : morton_order(positions))
            {
                const auto cell = Extraction::locate(mesh, attributes, singular, searches[s].centre,
                                                     searches[s].element);
                // Failed searches leave an empty optional, which the caller skips.
                if (cell)
                {
                    located[s] = LocatedCell<dimension>{cell->points, cell->elements};
                }
            }
            return located;
        }

        /// Bytes a cell extraction holds at its peak per cell found: the
        /// search records (centre and start, start position, place in the
        /// Morton order, located corners) and the result mesh (per corner a
        /// point, its element attribute and a connectivity entry; per
        /// element its offsets and adjacencies). 580 for a hexahedron, where
        /// 589 were measured at the peak with 2.1 million hexahedra (the
        /// cylinder fixture of 6000 tetrahedra at size 0.005).
        template <index_t dimension>
        constexpr double bytes_per_cell()
        {
            // 2 for an edge, 4 for a quadrangle, 8 for a hexahedron.
            constexpr index_t nb_corners = detail::ExtractionCell<dimension>::nb_corners;
            // The per-element term counts 2 * dimension + 2 indices: 8 for a hexahedron, 4 for an
            // edge. The corner term counts one point and two indices per corner.
            return static_cast<double>(sizeof(Search<dimension>) + sizeof(Point<3>) +
                                       sizeof(index_t) +
                                       sizeof(absl::optional<LocatedCell<dimension>>) +
                                       nb_corners * (sizeof(Point<3>) + 2 * sizeof(index_t)) +
                                       (2 * dimension + 2) * sizeof(index_t));
        }

        /// A point: its position, element attribute and slack of the growing
        /// arrays (31 bytes measured per point with 2.4 million points).
        constexpr double bytes_per_point = sizeof(Point<3>) + 2 * sizeof(index_t);

        // Refuses first, then builds one result mesh per component, keyed by component id, from
        // its located cells.
        template <index_t dimension, typename Components, typename AttributeMap>
        absl::flat_hash_map<uuid, std::unique_ptr<typename CellExtraction<dimension>::ResultMesh>>
        extract_cells(const Components& components, const AttributeMap& attribute_map,
                      const char* tag, const char* candidates, const char* found)
        {
            using Extraction = CellExtraction<dimension>;
            using ResultMesh = typename Extraction::ResultMesh;
            // With cells true, centres are counted against the limit, with the per-cell byte
            // estimate for memory.
            const auto singular = checked_singular_elements<dimension>(
                components, attribute_map, true,
                {tag, candidates, found, bytes_per_cell<dimension>()});
            absl::flat_hash_map<uuid, std::unique_ptr<ResultMesh>> result;
            // Advances in the same component order used to build singular.
            index_t component_index{0};
            for (const auto& component : components)
            {
                const auto& attributes = attribute_map.at(component.id());
                const auto& mesh = Extraction::mesh(component);
                auto cells = ResultMesh::create();
                auto builder = Extraction::Builder::create(*cells);
                // The attribute holds, per vertex, the element its corner was found in.
                auto origins = element_attribute(*cells);
                for (const auto& cell :
                     located_cells<dimension>(mesh, attributes, singular[component_index++]))
                {
                    if (!cell)
                    {
                        continue;
                    }
                    std::array<index_t, detail::ExtractionCell<dimension>::nb_corners> vertices;
                    // Each cell creates its own points, so a corner shared by neighbouring cells
                    // becomes separate vertices.
                    for (index_t k = 0; k < vertices.size(); k++)
                    {
                        vertices[k] = builder->create_point(cell->points[k]);
                        origins->set_value(vertices[k], cell->elements[k]);
                    }
                    // Created after its vertices, so the indices are valid.
                    Extraction::create_element(*builder, vertices);
                }
                result.emplace(component.id(), std::move(cells));
            }
            return result;
        }
    }  // namespace

    // Builds, per block, a point set of the integer parameter points inside the charts of its
    // non-singular tetrahedra, each tagged with its tetrahedron.
    absl::flat_hash_map<uuid, std::unique_ptr<PointSet<3>>>
    FrameFieldParameterization::extract_points() const
    {
        Logger::log_trace("[FrameFieldParameterization] Extracting points");
        // With cells false, integer points are counted, and memory is estimated per point.
        const auto block_singular =
            checked_singular_elements<3>(impl_->brep.blocks(), impl_->block_attributes, false,
                                         {"[FrameFieldParameterization::extract_points]",
                                          "integer points", "integer points", bytes_per_point});
        absl::flat_hash_map<uuid, std::unique_ptr<PointSet<3>>> result;
        index_t block_index{0};
        for (const auto& block : impl_->brep.blocks())
        {
            const auto& attributes = impl_->block_attributes.at(block.id());
            const auto& mesh = CellExtraction<3>::mesh(block);
            auto points = PointSet<3>::create();
            auto builder = PointSetBuilder<3>::create(*points);
            auto origins = element_attribute(*points);
            // Indexed by a counter that advances in the same block order as the check.
            const auto& singular = block_singular[block_index++];
            for (index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra(); tetrahedron++)
            {
                if (singular[tetrahedron])
                {
                    continue;
                }
                const auto& parameters = attributes.corner_parameters->value(tetrahedron);
                const auto kept = kept_candidates<3>(parameters, false);
                // Elements with no kept points skip building their tetrahedron.
                if (kept.empty())
                {
                    continue;
                }
                // The geometry is fetched once and reused for all the element's candidates.
                const auto element = mesh.tetrahedron(tetrahedron);
                for (const auto& candidate : kept)
                {
                    // Maps the parameter point into space through this tetrahedron and its corner
                    // parameters.
                    const auto point = detail::parameter_to_point(candidate, parameters, element);
                    origins->set_value(builder->create_point(point), tetrahedron);
                }
            }
            result.emplace(block.id(), std::move(points));
        }
        return result;
    }

    absl::flat_hash_map<uuid, std::unique_ptr<EdgedCurve<3>>>
    FrameFieldParameterization::extract_edges() const
    {
        Logger::log_trace("[FrameFieldParameterization] Extracting edges");
        // Unit edges along each line, tried at the centres of unit parameter intervals.
        return extract_cells<1>(impl_->brep.lines(), impl_->line_attributes,
                                "[FrameFieldParameterization::extract_edges]",
                                "unit parameter intervals", "unit edges");
    }

    absl::flat_hash_map<uuid, std::unique_ptr<PolygonalSurface<3>>>
    FrameFieldParameterization::extract_quadrangles() const
    {
        Logger::log_trace("[FrameFieldParameterization] Extracting quadrangles");
        // Quadrangles on each surface, tried at the centres of unit parameter squares.
        return extract_cells<2>(impl_->brep.surfaces(), impl_->surface_attributes,
                                "[FrameFieldParameterization::extract_quadrangles]",
                                "unit parameter squares", "unit quadrangles");
    }

    absl::flat_hash_map<uuid, std::unique_ptr<HybridSolid<3>>>
    FrameFieldParameterization::extract_hexahedra() const
    {
        Logger::log_trace("[FrameFieldParameterization] Extracting hexahedra");
        // Hexahedra in each block, tried at the centres of unit parameter cubes.
        return extract_cells<3>(impl_->brep.blocks(), impl_->block_attributes,
                                "[FrameFieldParameterization::extract_hexahedra]",
                                "unit parameter cubes", "hexahedra");
    }
}  // namespace orvel
