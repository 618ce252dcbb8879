#include <pybind11/pybind11.h>

#include "python/platform/bind_triangulated_surface.h"
#include "python/platform/point_binding.h"

// The platform's Python module. Import it before the system's modules: their
// points and surfaces are converted through the types it registers in
// pybind11's process-wide registry.
PYBIND11_MODULE(quenmar_py, module)
{
    module.doc() = "Quenmar platform Python binding: points and triangulated surfaces";
    orvel::bind_points(module);
    orvel::bind_triangulated_surfaces(module);
}
