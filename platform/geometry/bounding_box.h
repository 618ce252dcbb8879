#pragma once

#include <type_traits>

#include "platform/geometry/point.h"
#include "platform/geometry/quenmar_geometry_export.h"

namespace orvel
{
    template <index_t dimension>
    class Segment;
    template <index_t dimension>
    class Triangle;

    /// Axis-aligned box in dimension 1, 2 or 3. A new box is empty: it contains
    /// nothing and intersects nothing until a point is added. Every test is
    /// closed: a point or element touching the boundary counts as inside.
    template <index_t dimension>
    class QUENMAR_GEOMETRY_API BoundingBox
    {
    public:
        /// The empty box (min above max on every axis).
        BoundingBox();

        /// Grows the box to hold the point.
        void add_point(const Point<dimension>& point);
        /// Grows the box to hold every point of a range.
        template <typename Points>
        void add_points(const Points& points)
        {
            for (const auto& point : points)
            {
                add_point(point);
            }
        }
        /// Grows the box to hold the other box; an empty other changes nothing.
        void add_box(const BoundingBox& box);

        /// True when no point was ever added.
        bool empty() const;
        bool contains(const Point<dimension>& point) const;
        bool intersects(const BoundingBox& box) const;
        bool intersects(const Segment<dimension>& segment) const;
        /// Exact separating-axis test; a degenerate (flat) triangle is tested
        /// as the segment or point it is.
        template <index_t d = dimension, std::enable_if_t<(d >= 2), int> = 0>
        bool intersects(const Triangle<d>& triangle) const;

        /// Lower corner; meaningless for an empty box.
        const Point<dimension>& min() const
        {
            return min_;
        }
        /// Upper corner; meaningless for an empty box.
        const Point<dimension>& max() const
        {
            return max_;
        }
        Point<dimension> center() const;
        /// max() - min().
        Vector<dimension> diagonal() const;

    private:
        Point<dimension> min_;
        Point<dimension> max_;
    };

    using BoundingBox1D = BoundingBox<1>;
    using BoundingBox2D = BoundingBox<2>;
    using BoundingBox3D = BoundingBox<3>;
} // namespace orvel
