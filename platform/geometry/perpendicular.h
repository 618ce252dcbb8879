#pragma once

#include "platform/geometry/point.h"

namespace orvel
{
    /// The 2D vector rotated by +90 degrees: (x, y) gives (-y, x).
    inline Vector<2> perpendicular(const Vector<2>& vector)
    {
        return Vector<2>{{-vector.value(1), vector.value(0)}};
    }

    /// v0 . perpendicular(v1) = v0.y * v1.x - v0.x * v1.y, that is minus the
    /// 2D cross product v0 x v1: positive when v1 turns clockwise from v0.
    inline double dot_perpendicular(const Vector<2>& v0, const Vector<2>& v1)
    {
        return v0.dot(perpendicular(v1));
    }
} // namespace orvel
