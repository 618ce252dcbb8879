/*
 * Exposes the C++ enumeration as a pybind11 enum whose member names match the C++ enumerators.
 * export_values also places each member on the module itself, so module.FDM_hessian_minimization
 * and RegularGridScalarFunctionComputerType.FDM_hessian_minimization name the same object.
 */
#include "python/scalar_function/computer_type_binding.h"

#include "scalar_function/regular_grid_scalar_function_computer_type.h"

namespace py = pybind11;

namespace orvel
{
    void bind_scalar_function_computer_type(py::module_& module)
    {
        using Type = RegularGridScalarFunctionComputerType;
        // With no py::arithmetic option, the members support no integer arithmetic or bitwise
        // operators.
        py::enum_<Type>(module, "RegularGridScalarFunctionComputerType")
            .value("FDM_laplacian_minimization", Type::FDM_laplacian_minimization)
            .value("FDM_hessian_minimization", Type::FDM_hessian_minimization)
            .value("FDM_curvature_minimization", Type::FDM_curvature_minimization)
            .value("FDM_boundaryfree_laplacian_minimization",
                Type::FDM_boundaryfree_laplacian_minimization)
            .value("FDM_boundaryfree_hessian_minimization",
                Type::FDM_boundaryfree_hessian_minimization)
            .value("FDM_boundaryfree_curvature_minimization",
                Type::FDM_boundaryfree_curvature_minimization)
            .export_values();
    }
} // namespace orvel
