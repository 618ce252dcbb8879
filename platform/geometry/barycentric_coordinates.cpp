#include "platform/geometry/barycentric_coordinates.h"

#include <cmath>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        /// Twice the signed area of the triangle (origin, u, v): the 2D cross
        /// product; in 3D the cross product's component along the normal,
        /// times the normal's length.
        double doubled_area(const Vector<2>& u, const Vector<2>& v, const Vector<2>& /*normal*/)
        {
            return u.value(0) * v.value(1) - u.value(1) * v.value(0);
        }
        double doubled_area(const Vector<3>& u, const Vector<3>& v, const Vector<3>& normal)
        {
            return normal.dot(u.cross(v));
        }
    } // namespace

    template <index_t dimension>
    std::array<double, 2> segment_barycentric_coordinates(
        const Point<dimension>& point, const Segment<dimension>& segment)
    {
        const auto direction = segment.direction();
        const double length2 = direction.length2();
        if (!(std::sqrt(length2) > 1e-30))
        {
            throw QuenmarException{
                "[segment_barycentric_coordinates] Segment is degenerate"};
        }
        const double parameter =
            Vector<dimension>{segment.vertices()[0], point}.dot(direction) / length2;
        return {{1. - parameter, parameter}};
    }

    template <index_t dimension>
    std::array<double, 3> triangle_barycentric_coordinates(
        const Point<dimension>& point, const Triangle<dimension>& triangle)
    {
        // point = v0 + l1 (v1 - v0) + l2 (v2 - v0), solved by Cramer's rule
        // with signed areas; in 3D the areas are measured along the normal n
        // (and divided by n . n), which projects the point on the plane.
        const auto& vertices = triangle.vertices();
        const Vector<dimension> edge1{vertices[0], vertices[1]};
        const Vector<dimension> edge2{vertices[0], vertices[2]};
        const Vector<dimension> to_point{vertices[0], point};
        Vector<dimension> normal;
        double total{0};
        double area_measure{0};
        if constexpr (dimension == 2)
        {
            total = doubled_area(edge1, edge2, normal);
            area_measure = std::fabs(total);
        }
        else
        {
            normal = edge1.cross(edge2);
            total = normal.length2();
            area_measure = std::sqrt(total);
        }
        if (!(area_measure > 1e-30))
        {
            throw QuenmarException{
                "[triangle_barycentric_coordinates] Triangle is degenerate"};
        }
        const double lambda1 = doubled_area(to_point, edge2, normal) / total;
        const double lambda2 = doubled_area(edge1, to_point, normal) / total;
        return {{1. - lambda1 - lambda2, lambda1, lambda2}};
    }

    std::array<double, 4> tetrahedron_barycentric_coordinates(
        const Point<3>& point, const Tetrahedron& tetrahedron)
    {
        // lambda_i = volume with the point in place of vertex i / volume.
        const double volume = tetrahedron.signed_volume();
        if (!(std::fabs(6. * volume) > 1e-30))
        {
            throw QuenmarException{
                "[tetrahedron_barycentric_coordinates] Tetrahedron is degenerate"};
        }
        std::array<double, 4> result;
        for (index_t v = 0; v < 4; v++)
        {
            auto replaced = tetrahedron.vertices();
            replaced[v] = point;
            result[v] = Tetrahedron{replaced}.signed_volume() / volume;
        }
        return result;
    }

    template QUENMAR_GEOMETRY_API std::array<double, 2> segment_barycentric_coordinates(
        const Point<1>&, const Segment<1>&);
    template QUENMAR_GEOMETRY_API std::array<double, 2> segment_barycentric_coordinates(
        const Point<2>&, const Segment<2>&);
    template QUENMAR_GEOMETRY_API std::array<double, 2> segment_barycentric_coordinates(
        const Point<3>&, const Segment<3>&);
    template QUENMAR_GEOMETRY_API std::array<double, 3> triangle_barycentric_coordinates(
        const Point<2>&, const Triangle<2>&);
    template QUENMAR_GEOMETRY_API std::array<double, 3> triangle_barycentric_coordinates(
        const Point<3>&, const Triangle<3>&);
} // namespace orvel
