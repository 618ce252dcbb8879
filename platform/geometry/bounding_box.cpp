/*
 * Implements an axis-aligned box in one to three dimensions. It starts empty with its bounds
 * inverted, grows by points or boxes, and is tested against points, boxes, segments and triangles.
 * The segment and triangle tests share overlap, a separating-axis test. The element's vertices are
 * first boxed and compared with this box, then projected on axes built from perpendicular and
 * cross products. Only the 1D, 2D and 3D boxes and the 2D and 3D triangle tests are instantiated.
 */
#include "platform/geometry/bounding_box.h"

#include <cmath>
#include <limits>

#include "platform/geometry/perpendicular.h"
#include "platform/geometry/segment.h"
#include "platform/geometry/triangle.h"

namespace orvel
{
    namespace
    {
        /// Separating-axis test between the box and the convex hull of the
        /// points: two convex sets are disjoint exactly when their projections
        /// on one of the candidate axes are. The box's own axes are tested
        /// first through the points' bounding box; the element-specific axes
        /// follow. A zero axis (from a degenerate element) never separates.
        /// Projections are taken relative to the box centre to keep precision
        /// far from the origin.
        template <index_t dimension, std::size_t nb_points, std::size_t nb_axes>
        bool overlap(const BoundingBox<dimension>& box,
            const std::array<Point<dimension>, nb_points>& points,
            const std::array<Vector<dimension>, nb_axes>& axes)
        {
            BoundingBox<dimension> hull;
            hull.add_points(points);
            if (!box.intersects(hull))
            {
                return false;
            }
            const auto center = box.center();
            const auto half_diagonal = box.diagonal() * 0.5;
            for (const auto& axis : axes)
            {
                double box_radius{0};
                for (index_t i = 0; i < dimension; i++)
                {
                    // The box's half extent along the axis is each half-diagonal component
                    // weighted by the axis's absolute component. Example: half sizes (1, 2) and
                    // axis (3, -1) give 3 + 2 = 5. The axis is not normalised, but the radius and
                    // the projections share its scale.
                    box_radius += std::fabs(axis.value(i)) * half_diagonal.value(i);
                }
                double lowest{std::numeric_limits<double>::max()};
                double highest{std::numeric_limits<double>::lowest()};
                for (const auto& point : points)
                {
                    // A zero axis makes every projection and the radius 0, so the test below
                    // cannot separate on it.
                    const double projection = Vector<dimension>{center, point}.dot(axis);
                    lowest = std::min(lowest, projection);
                    highest = std::max(highest, projection);
                }
                // Separated only when the whole projected interval lies strictly beyond the radius
                // on one side; touching counts as overlap.
                if (lowest > box_radius || highest < -box_radius)
                {
                    return false;
                }
            }
            return true;
        }

        /// The cross products of a 3D direction with the three coordinate axes.
        std::array<Vector<3>, 3> cross_with_axes(const Vector<3>& direction)
        {
            std::array<Vector<3>, 3> result;
            for (index_t axis = 0; axis < 3; axis++)
            {
                Vector<3> unit;
                unit.set_value(axis, 1.);
                // A direction parallel to that coordinate axis gives a zero vector, which overlap
                // ignores.
                result[axis] = direction.cross(unit);
            }
            return result;
        }
    } // namespace

    template <index_t dimension>
    BoundingBox<dimension>::BoundingBox()
    {
        for (index_t i = 0; i < dimension; i++)
        {
            // Inverted sentinels make the first add_point set both bounds to that point, and
            // empty() reports true until then.
            min_.set_value(i, std::numeric_limits<double>::max());
            max_.set_value(i, std::numeric_limits<double>::lowest());
        }
    }

    template <index_t dimension>
    void BoundingBox<dimension>::add_point(const Point<dimension>& point)
    {
        for (index_t i = 0; i < dimension; i++)
        {
            min_.set_value(i, std::min(min_.value(i), point.value(i)));
            max_.set_value(i, std::max(max_.value(i), point.value(i)));
        }
    }

    template <index_t dimension>
    void BoundingBox<dimension>::add_box(const BoundingBox& box)
    {
        // Without this guard, an empty box's sentinel bounds would stretch this box over the whole
        // double range.
        if (box.empty())
        {
            return;
        }
        add_point(box.min_);
        add_point(box.max_);
    }

    template <index_t dimension>
    bool BoundingBox<dimension>::empty() const
    {
        // Checking one coordinate is enough because add_point always updates every coordinate
        // together.
        return min_.value(0) > max_.value(0);
    }

    template <index_t dimension>
    bool BoundingBox<dimension>::contains(const Point<dimension>& point) const
    {
        for (index_t i = 0; i < dimension; i++)
        {
            // Bounds are inclusive, so a point on a face or corner is contained.
            if (point.value(i) < min_.value(i) || point.value(i) > max_.value(i))
            {
                return false;
            }
        }
        return !empty();
    }

    template <index_t dimension>
    bool BoundingBox<dimension>::intersects(const BoundingBox& box) const
    {
        for (index_t i = 0; i < dimension; i++)
        {
            // Two intervals overlap unless one starts after the other ends, so boxes that share
            // only a face count as intersecting.
            if (box.min_.value(i) > max_.value(i) || box.max_.value(i) < min_.value(i))
            {
                return false;
            }
        }
        return !empty() && !box.empty();
    }

    template <index_t dimension>
    bool BoundingBox<dimension>::intersects(const Segment<dimension>& segment) const
    {
        if constexpr (dimension == 1)
        {
            // In 1D the comparison with the segment's box alone decides, so no extra axes are
            // passed.
            return overlap(*this, segment.vertices(), std::array<Vector<1>, 0>{});
        }
        else if constexpr (dimension == 2)
        {
            // In 2D the segment's normal is the only axis beyond the coordinate axes.
            return overlap(*this, segment.vertices(),
                std::array<Vector<2>, 1>{{perpendicular(segment.direction())}});
        }
        else
        {
            // In 3D the candidates are the segment direction crossed with each coordinate axis.
            return overlap(*this, segment.vertices(), cross_with_axes(segment.direction()));
        }
    }

    template <index_t dimension>
    template <index_t d, std::enable_if_t<(d >= 2), int>>
    bool BoundingBox<dimension>::intersects(const Triangle<d>& triangle) const
    {
        const auto& vertices = triangle.vertices();
        // The edges run in cyclic order v0→v1, v1→v2, v2→v0, so each one gives its own normal or
        // crosses.
        const std::array<Vector<d>, 3> edges{{Vector<d>{vertices[0], vertices[1]},
            Vector<d>{vertices[1], vertices[2]}, Vector<d>{vertices[2], vertices[0]}}};
        if constexpr (d == 2)
        {
            // The three edge normals.
            return overlap(*this, vertices,
                std::array<Vector<2>, 3>{{perpendicular(edges[0]), perpendicular(edges[1]),
                    perpendicular(edges[2])}});
        }
        else
        {
            // The triangle's plane normal and the nine edge x box-axis crosses.
            std::array<Vector<3>, 10> axes;
            // This is the plane normal, which is zero for a degenerate triangle and then never
            // separates.
            axes[0] = edges[0].cross(edges[1]);
            for (index_t edge = 0; edge < 3; edge++)
            {
                const auto crosses = cross_with_axes(edges[edge]);
                for (index_t axis = 0; axis < 3; axis++)
                {
                    // Slots 1 to 9 hold the crosses: edge 2 with axis 1 lands in slot 1 + 6 + 1 =
                    // 8.
                    axes[1 + 3 * edge + axis] = crosses[axis];
                }
            }
            return overlap(*this, vertices, axes);
        }
    }

    template <index_t dimension>
    Point<dimension> BoundingBox<dimension>::center() const
    {
        return (min_ + max_) * 0.5;
    }

    template <index_t dimension>
    Vector<dimension> BoundingBox<dimension>::diagonal() const
    {
        // The full extent from min_ to max_; overlap halves it to get the box's radius along each
        // axis.
        return Vector<dimension>{min_, max_};
    }

    template class QUENMAR_GEOMETRY_API BoundingBox<1>;
    template class QUENMAR_GEOMETRY_API BoundingBox<2>;
    template class QUENMAR_GEOMETRY_API BoundingBox<3>;
    // The triangle test is a member template limited to d >= 2, so it needs its own instantiations
    // beside the class ones.
    template QUENMAR_GEOMETRY_API bool BoundingBox<2>::intersects(const Triangle<2>&) const;
    template QUENMAR_GEOMETRY_API bool BoundingBox<3>::intersects(const Triangle<3>&) const;
} // namespace orvel
