#pragma once

#include <pybind11/pybind11.h>

namespace orvel
{
    /// Registers Point2D and Point3D (Point<2>, Point<3>) globally, so that
    /// every module of the process converts points through them.
    void bind_points(pybind11::module_& module);
} // namespace orvel
