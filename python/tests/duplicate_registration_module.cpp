#include <memory>

#include <pybind11/pybind11.h>

#include "scalar_function/data_constraint_manager.h"

// Test fixture: a second module that registers DataConstraintManager<2>
// globally, as a foreign module could, so that the test can watch
// vessari_py_scalar_function refuse to register the same type again.
PYBIND11_MODULE(orvel_py_test_duplicate_registration, module)
{
    pybind11::class_<orvel::DataConstraintManager<2>,
        std::unique_ptr<orvel::DataConstraintManager<2>>>(module, "OtherDataConstraintManager2D")
        .def(pybind11::init<>());
}
