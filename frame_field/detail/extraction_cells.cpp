/*
 * Implements the chart helpers of the extraction: mapping parameter points to 3D, measuring
 * charts, counting integer candidates, testing points against a chart and re-expressing a
 * neighbour's chart in the current one. The anonymous-namespace overloads of chart and barycentric
 * pick the segment, triangle or tetrahedron routine from the dimension of CornerParameters, so
 * chart_to_point and parameter_distance are written once. align_neighbour_parameters builds an
 * orthonormal basis on the shared vertex, edge or facet of each chart with local_basis, then
 * places the neighbour's remaining vertex with carry. singular_tetrahedra turns per-facet singular
 * flags into per-tetrahedron flags.
 */
#include "frame_field/detail/extraction_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/geometry/barycentric_coordinates.h"
#include "platform/geometry/distance.h"
#include "platform/geometry/perpendicular.h"
#include "platform/mesh/solid_facets.h"
#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // The chart of an element is the simplex of its corner parameters, taken in local
            // vertex order.
            Segment<1> chart(const CornerParameters<1>& corners)
            {
                return {corners[0], corners[1]};
            }
            Triangle<2> chart(const CornerParameters<2>& corners)
            {
                return Triangle<2>{corners};
            }
            Tetrahedron chart(const CornerParameters<3>& corners)
            {
                return Tetrahedron{corners};
            }

            // One barycentric weight per local vertex, so the array size is dimension + 1 and
            // weight k belongs to corner k.
            std::array<double, 2> barycentric(const Point<1>& point, const Segment<1>& segment)
            {
                return segment_barycentric_coordinates(point, segment);
            }
            std::array<double, 3> barycentric(const Point<2>& point, const Triangle<2>& triangle)
            {
                return triangle_barycentric_coordinates(point, triangle);
            }
            std::array<double, 4> barycentric(const Point<3>& point, const Tetrahedron& tetrahedron)
            {
                return tetrahedron_barycentric_coordinates(point, tetrahedron);
            }

            // Weight k multiplies element.vertices()[k], so the element's vertices must follow the
            // same local order as the corner parameters.
            template <index_t dimension, typename Element>
            Point<3> chart_to_point(const Point<dimension>& point,
                                    const CornerParameters<dimension>& corners,
                                    const Element& element)
            {
                try
                {
                    // The platform refuses a degenerate chart by throwing, which the catch below
                    // turns into the barycenter.
                    const auto lambdas = barycentric(point, chart(corners));
                    Point<3> result;
                    // Weights are not clamped: with the 1D chart from 0 to 2, point 1 gives 0.5
                    // and 0.5, the segment's midpoint, and point 2.02 gives -0.01 and 1.01, just
                    // past its second vertex.
                    for (index_t k = 0; k < lambdas.size(); k++)
                    {
                        result = result + Vector<3>{element.vertices()[k]} * lambdas[k];
                    }
                    return result;
                }
                catch (const QuenmarException&)
                {
                    return element.barycenter();
                }
            }

            /// Shared vertices of the neighbour take the current values; its
            /// remaining vertex is placed from the first current shared vertex
            /// by the coordinates of its offset in the neighbour's basis, read
            /// in the current basis.
            template <index_t dimension>
            Point<dimension> carry(const Point<dimension>& origin,
                                   const std::array<Vector<dimension>, dimension>& current_basis,
                                   const std::array<Vector<dimension>, dimension>& neighbour_basis,
                                   const Vector<dimension>& offset)
            {
                // With neighbour basis ((1,0),(0,1)), current basis ((0,1),(-1,0)) and offset
                // (2,1), the coordinates are 2 and 1, so the result is origin + (-1,2): the offset
                // turned by the rotation between the two bases, its length kept.
                auto result = origin;
                for (index_t l = 0; l < dimension; l++)
                {
                    result = result + current_basis[l] * neighbour_basis[l].dot(offset);
                }
                return result;
            }
        }  // namespace

        // Each corner adds both its floor and its ceiling: corners 0.3 and 2.7 give the box from 0
        // to 3, and an integer corner such as 2 adds the single point 2.
        template <index_t dimension>
        BoundingBox<dimension> integer_bounding_box(const CornerParameters<dimension>& corners)
        {
            BoundingBox<dimension> box;
            for (const auto& corner : corners)
            {
                Point<dimension> ceiling;
                Point<dimension> floor;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    ceiling.set_value(axis, std::ceil(corner.value(axis)));
                    floor.set_value(axis, std::floor(corner.value(axis)));
                }
                box.add_point(ceiling);
                box.add_point(floor);
            }
            return box;
        }

        template BoundingBox<1> integer_bounding_box(const CornerParameters<1>&);
        template BoundingBox<2> integer_bounding_box(const CornerParameters<2>&);
        template BoundingBox<3> integer_bounding_box(const CornerParameters<3>&);

        template <index_t dimension>
        double candidate_count(const CornerParameters<dimension>& corners, bool cells)
        {
            // A non-finite corner would make the box bounds infinite or NaN; returning 0 lets the
            // element be skipped.
            if (!has_finite_corners(corners))
            {
                return 0.;
            }
            // 2^52: below it every integer and every integer plus one half
            // is a double.
            constexpr double exact_limit = 4503599627370496.;
            const auto box = integer_bounding_box(corners);
            double count{1.};
            for (local_index_t axis = 0; axis < dimension; axis++)
            {
                const double low = box.min().value(axis);
                const double high = box.max().value(axis);
                // Negated so that any bound at or beyond 2^52 in magnitude gives infinity, which
                // exceeds every finite candidate limit.
                if (!(std::fabs(low) < exact_limit && std::fabs(high) < exact_limit))
                {
                    return std::numeric_limits<double>::infinity();
                }
                // Box 0 to 3 on x and 1 to 2 on y gives 3 * 1 = 3 cells or 4 * 2 = 8 integer
                // points; an axis where all corners sit on one integer gives 0 cells but 1 point.
                count *= high - low + (cells ? 0. : 1.);
            }
            return count;
        }

        template double candidate_count(const CornerParameters<1>&, bool);
        template double candidate_count(const CornerParameters<2>&, bool);
        template double candidate_count(const CornerParameters<3>&, bool);

        template <index_t dimension>
        double chart_measure(const CornerParameters<dimension>& corners)
        {
            if (!has_finite_corners(corners))
            {
                return 0.;
            }
            if constexpr (dimension == 1)
            {
                return std::fabs(corners[1].value(0) - corners[0].value(0));
            }
            else if constexpr (dimension == 2)
            {
                return Triangle<2>{corners}.area();
            }
            else
            {
                // The signed volume's sign follows the corner order, which a chart may have
                // reversed, so only its magnitude is a measure.
                return std::fabs(Tetrahedron{corners}.signed_volume());
            }
        }

        template double chart_measure(const CornerParameters<1>&);
        template double chart_measure(const CornerParameters<2>&);
        template double chart_measure(const CornerParameters<3>&);

        double parameter_distance(const Point<1>& point, const CornerParameters<1>& corners)
        {
            return point_segment_distance(point, chart(corners));
        }
        double parameter_distance(const Point<2>& point, const CornerParameters<2>& corners)
        {
            return std::get<0>(point_triangle_distance(point, chart(corners)));
        }
        double parameter_distance(const Point<3>& point, const CornerParameters<3>& corners)
        {
            return std::get<0>(point_tetrahedron_distance(point, chart(corners)));
        }

        template <index_t dimension>
        NearChart<dimension>::NearChart(const CornerParameters<dimension>& corners)
            : corners_(corners)
        {
            // Columns e_k = corner k + 1 - corner 0; the barycentric
            // coordinate of corner k + 1 is row k of their inverse applied to
            // (point - corner 0), that of corner 0 one minus the others.
            std::array<Vector<dimension>, dimension> edges;
            for (local_index_t k = 0; k < dimension; k++)
            {
                // Edge vector k goes from corner 0 to corner k + 1 and is column k of the matrix
                // that is inverted below.
                edges[k] = Vector<dimension>{corners[0], corners[k + 1]};
            }
            double determinant{0.};
            if constexpr (dimension == 1)
            {
                // The inverse of the 1 by 1 matrix (e0) is 1 / e0, so the gradient starts at 1 and
                // is divided by the determinant below.
                determinant = edges[0].value(0);
                gradients_[0] = Vector<1>{{1.}};
            }
            else if constexpr (dimension == 2)
            {
                // Adjugate of the 2 by 2 matrix [e0 e1]: with e0 = (1,0) and e1 = (0,1), the
                // determinant is 1 and the gradients are (1,0) and (0,1), so the coordinates of
                // corners 1 and 2 are x and y.
                determinant =
                    edges[0].value(0) * edges[1].value(1) - edges[0].value(1) * edges[1].value(0);
                gradients_[0] = Vector<2>{{edges[1].value(1), -edges[1].value(0)}};
                gradients_[1] = Vector<2>{{-edges[0].value(1), edges[0].value(0)}};
            }
            else
            {
                // The triple product is the determinant, and each row of the inverse is the cross
                // product of the other two columns over it, in cyclic order.
                determinant = edges[0].dot(edges[1].cross(edges[2]));
                gradients_[0] = edges[1].cross(edges[2]);
                gradients_[1] = edges[2].cross(edges[0]);
                gradients_[2] = edges[0].cross(edges[1]);
            }
            // The platform's barycentric coordinates refuse the same charts.
            if (!(std::fabs(determinant) > 1e-30))
            {
                // The negated test also catches a NaN determinant; is_regular_ stays false, so
                // contains rejects every point.
                return;
            }
            is_regular_ = true;
            for (auto& gradient : gradients_)
            {
                // A determinant just above 1e-30 can overflow the scaled gradient to infinity; the
                // finiteness check then marks the chart irregular.
                gradient *= 1. / determinant;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    is_regular_ = is_regular_ && std::isfinite(gradient.value(axis));
                }
            }
        }

        // The constructor is defined here, so the three dimensions the searches use are
        // instantiated explicitly.
        template class NearChart<1>;
        template class NearChart<2>;
        template class NearChart<3>;

        Point<3> parameter_to_point(const Point<1>& point, const CornerParameters<1>& corners,
                                    const Segment<3>& element)
        {
            return chart_to_point(point, corners, element);
        }
        Point<3> parameter_to_point(const Point<2>& point, const CornerParameters<2>& corners,
                                    const Triangle<3>& element)
        {
            return chart_to_point(point, corners, element);
        }
        Point<3> parameter_to_point(const Point<3>& point, const CornerParameters<3>& corners,
                                    const Tetrahedron& element)
        {
            return chart_to_point(point, corners, element);
        }

        std::array<Vector<2>, 2> local_basis(const CornerParameters<2>& corners, local_index_t a,
                                             local_index_t b)
        {
            // Normalising throws when corners a and b coincide in the chart.
            const Vector<2> edge{corners[a], corners[b]};
            const auto e1 = edge / edge.length();
            return {{e1, perpendicular(e1)}};
        }

        std::array<Vector<3>, 3> local_basis(const CornerParameters<3>& corners, local_index_t a,
                                             local_index_t b, local_index_t c)
        {
            const Vector<3> edge{corners[a], corners[b]};
            const Vector<3> side{corners[a], corners[c]};
            const auto e1 = edge / edge.length();
            const auto d = side / side.length();
            // The normal is zero, and its normalisation throws, when corner c lies on the line
            // through a and b.
            const auto normal = e1.cross(d);
            const auto e3 = normal / normal.length();
            const auto in_plane = e3.cross(e1);
            const auto e2 = in_plane / in_plane.length();
            return {{e1, e2, e3}};
        }

        CornerParameters<1> align_neighbour_parameters(const CornerParameters<1>& current,
                                                       local_index_t current_vertex,
                                                       const CornerParameters<1>& neighbour,
                                                       local_index_t neighbour_vertex)
        {
            // u points from the current edge's other vertex to the shared one, the way the
            // neighbour continues, and u_neighbour.dot(w) is the neighbour's length: current (0,
            // 1) sharing vertex 1 with neighbour (5, 3) sharing vertex 0 gives w = -2, length 2,
            // and the result (1, 3).
            const Vector<1> towards_shared{current[1 - current_vertex], current[current_vertex]};
            const auto u = towards_shared / towards_shared.length();
            const Vector<1> w{neighbour[neighbour_vertex], neighbour[1 - neighbour_vertex]};
            const auto u_neighbour = w / w.length();
            auto result = neighbour;
            result[neighbour_vertex] = current[current_vertex];
            result[1 - neighbour_vertex] = current[current_vertex] + u * u_neighbour.dot(w);
            return result;
        }

        CornerParameters<2> align_neighbour_parameters(const CornerParameters<2>& current,
                                                       local_index_t current_edge,
                                                       const CornerParameters<2>& neighbour,
                                                       local_index_t neighbour_edge)
        {
            // The neighbour runs along the shared edge the other way, so its vertex m + 1 matches
            // current vertex k and its vertex m matches current vertex k + 1; far is the one
            // vertex off the edge.
            const local_index_t k0 = current_edge;
            const local_index_t k1 = (current_edge + 1) % 3;
            const local_index_t m0 = (neighbour_edge + 1) % 3;
            const local_index_t m1 = neighbour_edge;
            const local_index_t far = (neighbour_edge + 2) % 3;
            const auto current_basis = local_basis(current, k0, k1);
            const auto neighbour_basis = local_basis(neighbour, m0, m1);
            auto result = neighbour;
            result[m0] = current[k0];
            result[m1] = current[k1];
            // The offset goes from the neighbour's m0, the vertex matched with current k0, so
            // carry starts from current[k0].
            result[far] = carry<2>(current[k0], current_basis, neighbour_basis,
                                   Vector<2>{neighbour[m0], neighbour[far]});
            return result;
        }

        CornerParameters<3> align_neighbour_parameters(
            const CornerParameters<3>& current,
            const std::array<local_index_t, 3>& current_vertices,
            const CornerParameters<3>& neighbour,
            const std::array<local_index_t, 3>& neighbour_vertices, local_index_t far_vertex)
        {
            const auto& a = current_vertices;
            const auto& b = neighbour_vertices;
            const auto current_basis = local_basis(current, a[0], a[1], a[2]);
            const auto neighbour_basis = local_basis(neighbour, b[0], b[1], b[2]);
            auto result = neighbour;
            for (local_index_t l = 0; l < 3; l++)
            {
                // Shared facet vertex l takes the current tetrahedron's value, in the pairing
                // given by the two index arrays, so the facet matches exactly.
                result[b[l]] = current[a[l]];
            }
            // As in 2D, the far vertex's offset is taken from the first shared vertex of each side
            // and rotated between the two facet bases.
            result[far_vertex] = carry<3>(current[a[0]], current_basis, neighbour_basis,
                                          Vector<3>{neighbour[b[0]], neighbour[far_vertex]});
            return result;
        }

        std::vector<bool> singular_tetrahedra(const SolidMesh<3>& mesh,
                                              const VariableAttribute<bool>& singularities)
        {
            // Any three vertices of a tetrahedron make one of its facets.
            std::vector<bool> singular(mesh.nb_polyhedra(), false);
            const auto& facets = mesh.facets();
            for (index_t facet = 0; facet < facets.nb_facets(); facet++)
            {
                // Only flagged facets cost work, so a mesh with few singular facets is handled
                // quickly whatever its size.
                if (!singularities.value(facet))
                {
                    continue;
                }
                const auto vertices = facets.facet_vertices(facet);
                // A tetrahedron around the facet's first vertex that also holds the other two
                // holds the whole facet, so each tetrahedron on either side of a flagged facet is
                // marked.
                for (const auto tetrahedron : mesh.polyhedra_around_vertex(vertices[0]))
                {
                    if (mesh.vertex_in_polyhedron(tetrahedron, vertices[1]) &&
                        mesh.vertex_in_polyhedron(tetrahedron, vertices[2]))
                    {
                        singular[tetrahedron] = true;
                    }
                }
            }
            return singular;
        }
    }  // namespace detail
}  // namespace orvel
