#pragma once

#include <pybind11/pybind11.h>

namespace orvel
{
    /// Registers the enumeration RegularGridScalarFunctionComputerType (strict,
    /// non-arithmetic) with its six values, also exported as module attributes.
    void bind_scalar_function_computer_type(pybind11::module_& module);
} // namespace orvel
