#pragma once

#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "frame_field/detail/component_attributes.h"
#include "platform/geometry/bounding_box.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/tetrahedron.h"
#include "platform/geometry/triangle.h"

// Charts: every element of a component mesh (Line edge, Surface triangle,
// Block tetrahedron) has its own chart, the corner parameters stored for it,
// one point per local vertex. A cell is the unit interval, square or cube of
// parameter space centred on a point whose coordinates are integers plus 0.5;
// it becomes a mesh element once each of its corners is found in some
// element's chart (NearChart) and mapped to 3D.

namespace orvel
{
    namespace detail
    {
        /// A unit cell of dimension d being located: 2, 4 or 8 corners.
        /// Corner order, as offsets from the centre: in 1D -0.5, +0.5; in 2D
        /// the square counter-clockwise from (-0.5, -0.5); in 3D that square
        /// at z - 0.5, then at z + 0.5 (the VTK hexahedron order).
        template <index_t dimension>
        struct ExtractionCell
        {
            static constexpr index_t nb_corners = 1u << dimension;

            explicit ExtractionCell(const Point<dimension>& centre)
            {
                for (index_t k = 0; k < nb_corners; k++)
                {
                    corners[k] = centre;
                    for (local_index_t axis = 0; axis < dimension; axis++)
                    {
                        // Bit pattern of the square's counter-clockwise walk:
                        // x = bit0 xor bit1, y = bit1, z = bit2.
                        const index_t bit = axis == 0 ? ((k ^ (k >> 1)) & 1u) : ((k >> axis) & 1u);
                        corners[k].set_value(axis, centre.value(axis) + (bit ? 0.5 : -0.5));
                    }
                    elements[k] = NO_ID;
                }
                // Corner 0 and its opposite: 1, 2 and 6 in 1D, 2D and 3D.
                box.add_point(corners[0]);
                box.add_point(corners[nb_corners == 2 ? 1 : (nb_corners == 4 ? 2 : 6)]);
            }

            /// Corners in parameter space.
            std::array<Point<dimension>, nb_corners> corners;
            /// 3D position of each corner; the origin until found.
            std::array<Point<3>, nb_corners> points;
            /// Component-mesh element in which each corner was found; NO_ID
            /// until found.
            std::array<index_t, nb_corners> elements;
            /// centre - 0.5 to centre + 0.5 on every axis.
            BoundingBox<dimension> box;
            /// Elements reached by the search, start element first.
            absl::InlinedVector<index_t, 10> visited;
        };

        using EdgeCell = ExtractionCell<1>;
        using QuadrangleCell = ExtractionCell<2>;
        using HexahedronCell = ExtractionCell<3>;

        /// The box from the floor of the smallest to the ceiling of the
        /// largest corner coordinate, on every axis.
        template <index_t dimension>
        BoundingBox<dimension> integer_bounding_box(const CornerParameters<dimension>& corners);

        /// Whether every corner parameter is a finite number. An element
        /// with another chart gives no candidate.
        template <index_t dimension>
        bool has_finite_corners(const CornerParameters<dimension>& corners)
        {
            for (const auto& corner : corners)
            {
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    if (!std::isfinite(corner.value(axis)))
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        /// Number of candidates that the extraction tries for one element:
        /// the integer points of integer_bounding_box(corners) (`cells`
        /// false) or the unit cells that tile that box (`cells` true). 0 when
        /// a corner is not finite; infinity when the box reaches 2^52 in
        /// magnitude, from where stepping by 1 and adding 0.5 are no longer
        /// exact in doubles.
        template <index_t dimension>
        double candidate_count(const CornerParameters<dimension>& corners, bool cells);

        /// Length, area or volume of an element's chart (its corner
        /// parameters), in cells: about how many integer points, and how many
        /// unit cells, the element holds. 0 when a corner is not finite.
        template <index_t dimension>
        double chart_measure(const CornerParameters<dimension>& corners);

        /// Largest number of candidates, over all elements of all components,
        /// that one extraction call agrees to try. A Gmsh cylinder of 1
        /// million tetrahedra gives 2.2e7 integer points and 6e6 unit cubes
        /// at its mean edge length, and about 1e8 points at a quarter of it
        /// (ten times the 1.1e7 of the 100 thousand one);
        /// 1e9 candidates take minutes, a size a thousand times too small
        /// hours.
        inline constexpr double max_extraction_candidates = 1e9;

        /// Distance in parameter space from a point to an element's chart
        /// (segment, triangle or tetrahedron of its corner parameters).
        double parameter_distance(const Point<1>& point, const CornerParameters<1>& corners);
        double parameter_distance(const Point<2>& point, const CornerParameters<2>& corners);
        double parameter_distance(const Point<3>& point, const CornerParameters<3>& corners);

        /// Largest distance in parameter space at which a point still counts
        /// as lying in an element's chart.
        inline constexpr double chart_tolerance = 0.01;

        /// Most negative barycentric coordinate with which a point still
        /// counts as lying in an element's chart: a point may stick out of
        /// the chart by this fraction of the chart's height over each facet,
        /// and its 3D point out of the element by that fraction of the
        /// element's. Far above rounding, so that a point on a vertex, edge or
        /// facet shared by two charts lies in at least one of them; small, so
        /// that a chart spanning a hundredth of a cell (a cell much larger
        /// than the mesh) does not take points a cell away and extrapolate
        /// them far outside its element.
        inline constexpr double barycentric_tolerance = 0.01;

        /// Tells, point after point, whether a point lies in one element's
        /// chart (segment, triangle or tetrahedron of its corner parameters):
        /// its barycentric coordinates are all at least
        /// -barycentric_tolerance and its distance to the chart is at most
        /// chart_tolerance. The first test bounds how far a point sticks out
        /// relative to the element, the second in cells. A degenerate chart
        /// (|determinant of its edge vectors| not above 1e-30, or not finite)
        /// holds no point. The barycentric coordinates come from the affine
        /// functions set up once per chart, a few multiplications per point;
        /// only a point just outside pays for the distance.
        template <index_t dimension>
        class NearChart
        {
        public:
            explicit NearChart(const CornerParameters<dimension>& corners);

            bool contains(const Point<dimension>& point) const
            {
                if (!is_regular_)
                {
                    return false;
                }
                const Vector<dimension> offset{corners_[0], point};
                double lowest{1.};
                double sum{0.};
                for (local_index_t k = 0; k < dimension; k++)
                {
                    const double lambda = gradients_[k].dot(offset);
                    sum += lambda;
                    lowest = std::min(lowest, lambda);
                }
                lowest = std::min(lowest, 1. - sum);
                if (!(lowest >= -barycentric_tolerance))
                {
                    return false;
                }
                return lowest >= 0. || parameter_distance(point, corners_) <= chart_tolerance;
            }

        private:
            CornerParameters<dimension> corners_;
            /// Gradient of the barycentric coordinate of corner k + 1: the
            /// rows of the inverse of the matrix of edge vectors from corner 0.
            std::array<Vector<dimension>, dimension> gradients_;
            bool is_regular_{false};
        };

        /// The 3D point of a parameter point: its barycentric coordinates in
        /// the chart applied to the element's vertices, unclamped (a point
        /// slightly outside is extrapolated). A degenerate chart gives the
        /// element's barycenter.
        Point<3> parameter_to_point(const Point<1>& point, const CornerParameters<1>& corners,
                                    const Segment<3>& element);
        Point<3> parameter_to_point(const Point<2>& point, const CornerParameters<2>& corners,
                                    const Triangle<3>& element);
        Point<3> parameter_to_point(const Point<3>& point, const CornerParameters<3>& corners,
                                    const Tetrahedron& element);

        /// Orthonormal basis on the edge from corner a to corner b of a
        /// triangle chart: the unit edge direction and its perpendicular.
        std::array<Vector<2>, 2> local_basis(const CornerParameters<2>& corners, local_index_t a,
                                             local_index_t b);
        /// Orthonormal basis on the facet (a, b, c) of a tetrahedron chart:
        /// e1 along a -> b, e3 normal to the facet (e1 x (c - a)), e2 = e3 x e1.
        std::array<Vector<3>, 3> local_basis(const CornerParameters<3>& corners, local_index_t a,
                                             local_index_t b, local_index_t c);

        /// A neighbour's chart re-expressed in the current element's chart:
        /// the shared vertices take the current values and the remaining one
        /// is placed by the rigid motion carrying the neighbour's local basis
        /// onto the current one. Every normalisation throws QuenmarException
        /// "[Point::operator/] Cannot divide Point by something close to
        /// zero" for a degenerate chart.
        ///
        /// 1D: the current edge's local vertex `current_vertex` is the
        /// neighbour's `neighbour_vertex`; the neighbour continues beyond it,
        /// away from the current edge's other vertex, with its own length.
        CornerParameters<1> align_neighbour_parameters(const CornerParameters<1>& current,
                                                       local_index_t current_vertex,
                                                       const CornerParameters<1>& neighbour,
                                                       local_index_t neighbour_vertex);
        /// 2D: the current triangle's edge k (k to k + 1) is the neighbour's
        /// edge m, traversed the other way (m + 1 to m).
        CornerParameters<2> align_neighbour_parameters(const CornerParameters<2>& current,
                                                       local_index_t current_edge,
                                                       const CornerParameters<2>& neighbour,
                                                       local_index_t neighbour_edge);
        /// 3D: shared facet vertex l is local vertex current_vertices[l] of the
        /// current tetrahedron and neighbour_vertices[l] of the neighbour;
        /// far_vertex is the neighbour's vertex opposite the facet.
        CornerParameters<3> align_neighbour_parameters(
            const CornerParameters<3>& current,
            const std::array<local_index_t, 3>& current_vertices,
            const CornerParameters<3>& neighbour,
            const std::array<local_index_t, 3>& neighbour_vertices, local_index_t far_vertex);
    }  // namespace detail
}  // namespace orvel
