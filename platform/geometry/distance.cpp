#include "platform/geometry/distance.h"

#include <algorithm>

#include "platform/geometry/segment.h"

namespace orvel
{
    namespace
    {
        /// Nearest point of a triangle, by the Voronoi regions of its vertices,
        /// edges and face (Ericson, Real-Time Collision Detection, 5.1.5). Only
        /// dot products are used, so one code serves 2D and 3D. The triangle
        /// must not be degenerate: the face case divides by its squared area.
        template <index_t dimension>
        Point<dimension> triangle_closest_point(
            const Point<dimension>& p, const std::array<Point<dimension>, 3>& vertices)
        {
            const auto& a = vertices[0];
            const auto& b = vertices[1];
            const auto& c = vertices[2];
            const Vector<dimension> ab{a, b};
            const Vector<dimension> ac{a, c};
            const Vector<dimension> ap{a, p};
            const double d1 = ab.dot(ap);
            const double d2 = ac.dot(ap);
            if (d1 <= 0. && d2 <= 0.)
            {
                return a;
            }
            const Vector<dimension> bp{b, p};
            const double d3 = ab.dot(bp);
            const double d4 = ac.dot(bp);
            if (d3 >= 0. && d4 <= d3)
            {
                return b;
            }
            const double vc = d1 * d4 - d3 * d2;
            if (vc <= 0. && d1 >= 0. && d3 <= 0.)
            {
                return a + ab * (d1 / (d1 - d3));
            }
            const Vector<dimension> cp{c, p};
            const double d5 = ab.dot(cp);
            const double d6 = ac.dot(cp);
            if (d6 >= 0. && d5 <= d6)
            {
                return c;
            }
            const double vb = d5 * d2 - d1 * d6;
            if (vb <= 0. && d2 >= 0. && d6 <= 0.)
            {
                return a + ac * (d2 / (d2 - d6));
            }
            const double va = d3 * d6 - d5 * d4;
            if (va <= 0. && d4 - d3 >= 0. && d5 - d6 >= 0.)
            {
                return b + Vector<dimension>{b, c} * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
            }
            if constexpr (dimension == 2)
            {
                // Inside a planar triangle the point is its own nearest point.
                return p;
            }
            else
            {
                const double denominator = va + vb + vc;
                return a + ab * (vb / denominator) + ac * (vc / denominator);
            }
        }

        /// True when the triangle's edges from vertex 0 are parallel within
        /// a relative 1e-10 radian (or one of them has zero length).
        template <index_t dimension>
        bool is_degenerate(const std::array<Point<dimension>, 3>& vertices)
        {
            const Vector<dimension> ab{vertices[0], vertices[1]};
            const Vector<dimension> ac{vertices[0], vertices[2]};
            const double product = ab.length2() * ac.length2();
            const double dot = ab.dot(ac);
            // |ab x ac|^2 = |ab|^2 |ac|^2 - (ab . ac)^2 = product * sin^2(angle).
            return product - dot * dot <= 1e-20 * product;
        }
    } // namespace

    template <index_t dimension>
    Point<dimension> point_segment_projection(
        const Point<dimension>& point, const Segment<dimension>& segment)
    {
        const auto& vertices = segment.vertices();
        const auto direction = segment.direction();
        const double length2 = direction.length2();
        if (!(length2 > 0.))
        {
            return vertices[0];
        }
        const double parameter = Vector<dimension>{vertices[0], point}.dot(direction) / length2;
        if (parameter <= 0.)
        {
            return vertices[0];
        }
        if (parameter >= 1.)
        {
            return vertices[1];
        }
        return vertices[0] + direction * parameter;
    }

    template <index_t dimension>
    double point_segment_distance(const Point<dimension>& point, const Segment<dimension>& segment)
    {
        return point_point_distance(point, point_segment_projection(point, segment));
    }

    template <index_t dimension>
    std::tuple<double, Point<dimension>> point_triangle_distance(
        const Point<dimension>& point, const Triangle<dimension>& triangle)
    {
        const auto& vertices = triangle.vertices();
        if (!is_degenerate(vertices))
        {
            const auto nearest = triangle_closest_point(point, vertices);
            return {point_point_distance(point, nearest), nearest};
        }
        // A flat triangle is the union of its edges.
        std::tuple<double, Point<dimension>> result{std::numeric_limits<double>::max(), {}};
        for (index_t edge = 0; edge < 3; edge++)
        {
            const auto nearest = point_segment_projection(
                point, Segment<dimension>{vertices[edge], vertices[(edge + 1) % 3]});
            const double distance = point_point_distance(point, nearest);
            if (distance < std::get<0>(result))
            {
                result = {distance, nearest};
            }
        }
        return result;
    }

    std::tuple<double, Point<3>> point_tetrahedron_distance(
        const Point<3>& point, const Tetrahedron& tetrahedron)
    {
        const auto& vertices = tetrahedron.vertices();
        // Inside when, for every facet, the point is on the same side as the
        // opposite vertex: each sub-volume with the point in place of a vertex
        // has the sign of the whole volume (or is zero).
        const double volume = tetrahedron.signed_volume();
        if (volume != 0.)
        {
            bool inside{true};
            for (index_t v = 0; v < 4 && inside; v++)
            {
                auto replaced = vertices;
                replaced[v] = point;
                inside = Tetrahedron{replaced}.signed_volume() * volume >= 0.;
            }
            if (inside)
            {
                return {0., point};
            }
        }
        // Outside (or flat): the nearest point lies on a facet.
        static constexpr std::array<std::array<local_index_t, 3>, 4> facets{
            {{{1, 2, 3}}, {{0, 2, 3}}, {{0, 1, 3}}, {{0, 1, 2}}}};
        std::tuple<double, Point<3>> result{std::numeric_limits<double>::max(), {}};
        for (const auto& facet : facets)
        {
            const auto candidate = point_triangle_distance(point,
                Triangle<3>{vertices[facet[0]], vertices[facet[1]], vertices[facet[2]]});
            if (std::get<0>(candidate) < std::get<0>(result))
            {
                result = candidate;
            }
        }
        return result;
    }

    template QUENMAR_GEOMETRY_API Point<1> point_segment_projection(
        const Point<1>&, const Segment<1>&);
    template QUENMAR_GEOMETRY_API Point<2> point_segment_projection(
        const Point<2>&, const Segment<2>&);
    template QUENMAR_GEOMETRY_API Point<3> point_segment_projection(
        const Point<3>&, const Segment<3>&);
    template QUENMAR_GEOMETRY_API double point_segment_distance(
        const Point<1>&, const Segment<1>&);
    template QUENMAR_GEOMETRY_API double point_segment_distance(
        const Point<2>&, const Segment<2>&);
    template QUENMAR_GEOMETRY_API double point_segment_distance(
        const Point<3>&, const Segment<3>&);
    template QUENMAR_GEOMETRY_API std::tuple<double, Point<2>> point_triangle_distance(
        const Point<2>&, const Triangle<2>&);
    template QUENMAR_GEOMETRY_API std::tuple<double, Point<3>> point_triangle_distance(
        const Point<3>&, const Triangle<3>&);
} // namespace orvel
