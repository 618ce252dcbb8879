#pragma once

#include <typeinfo>

#include <pybind11/pybind11.h>

namespace orvel
{
    /// pybind11 (2.10) hands a bound function the raw, lazily allocated storage
    /// of an instance whose __init__ never ran (one made by __new__ alone), and
    /// a null pointer for None where self is taken by pointer. Bindings take
    /// self by reference and call this first: such a self is then refused like
    /// any unconvertible argument, with the incompatible-arguments TypeError
    /// (pybind11 moves on to the next overload on reference_cast_error).
    template <typename Type>
    void require_initialized(const Type& self)
    {
        // Only instances whose holder was constructed are registered.
        if (!pybind11::detail::get_object_handle(
                &self, pybind11::detail::get_type_info(typeid(Type))))
        {
            throw pybind11::reference_cast_error{};
        }
    }
} // namespace orvel
