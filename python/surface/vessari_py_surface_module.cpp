#include <memory>

#include <pybind11/pybind11.h>

#include "platform/surface/lscm_parameterization.h"
#include "platform/surface/surface_conversion.h"
#include "platform/surface/vessari_surface.h"
#include "python/common/platform_casters.h"
#include "python/common/string_view_caster.h"

namespace py = pybind11;

// Importing registers types and functions only: a script calls
// VessariSurface.initialize() itself. Surfaces are converted through the
// types of the platform module (quenmar_py), which a script imports first (a
// surface whose constructor never ran is refused, platform_casters.h);
// names are str, bytes or bytearray. Both functions take their arguments by
// position only; the returned 2D surface is a new object that Python owns.
PYBIND11_MODULE(vessari_py_surface, module)
{
    module.doc() = "Vessari Python binding for surface";

    // A namespace for initialize(): no constructor, never instantiated.
    py::class_<orvel::VessariSurface, std::unique_ptr<orvel::VessariSurface>>(
        module, "VessariSurface")
        .def("initialize", &orvel::VessariSurface::initialize);

    module.def("convert_surface3d_into_2d", &orvel::convert_surface3d_into_2d);
    module.def("compute_LSCM_parameterization", &orvel::compute_LSCM_parameterization);
    orvel::print_library_type_names(module);
}
