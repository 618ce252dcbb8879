#pragma once

#include <pybind11/pybind11.h>

namespace orvel
{
    /// Registers TriangulatedSurface2D and TriangulatedSurface3D
    /// (TriangulatedSurface<2>, TriangulatedSurface<3>, held by
    /// std::unique_ptr) globally, so that every module of the process passes
    /// and returns surfaces through them.
    void bind_triangulated_surfaces(pybind11::module_& module);
} // namespace orvel
