#include <memory>

#include <pybind11/pybind11.h>

#include "python/common/library_type_names.h"
#include "python/scalar_function/computer_type_binding.h"
#include "python/scalar_function/data_constraint_manager_binding.h"
#include "scalar_function/vessari_scalar_function.h"

namespace py = pybind11;

// Importing registers types only: a script calls
// VessariScalarFunction.initialize() itself before computing anything. Points
// are converted through the types of the platform module (quenmar_py), which
// a script imports first.
//
// The entry that PYBIND11_MODULE generates refuses an interpreter of another
// minor version than the one whose headers built the module (ImportError
// "Python version mismatch: module was compiled for Python X.Y, but the
// interpreter version is incompatible: <version>."), and turns a failure of
// the body into an ImportError: a type registered twice in the process, for
// one.
PYBIND11_MODULE(vessari_py_scalar_function, module)
{
    module.doc() = "Vessari Python binding for scalar_function";

    // A namespace for initialize(): no constructor, never instantiated.
    py::class_<orvel::VessariScalarFunction, std::unique_ptr<orvel::VessariScalarFunction>>(
        module, "VessariScalarFunction")
        .def("initialize", &orvel::VessariScalarFunction::initialize);

    orvel::bind_data_constraint_manager<2>(module);
    orvel::bind_data_constraint_manager<3>(module);
    orvel::bind_scalar_function_computer_type(module);
    orvel::print_library_type_names(module);
}
