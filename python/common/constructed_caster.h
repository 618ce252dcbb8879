#pragma once

#include <pybind11/pybind11.h>

namespace orvel
{
    /// pybind11 (2.10) hands a bound function the raw, lazily allocated
    /// storage of an instance whose __init__ never ran (one made by __new__
    /// alone). This caster refuses such an instance wherever it is passed,
    /// self or argument, like any unconvertible argument: the call fails with
    /// the incompatible-arguments TypeError, whose signature names the type,
    /// and nothing reads the storage.
    template <typename Type>
    class ConstructedCaster : public pybind11::detail::type_caster_base<Type>
    {
    public:
        bool load(pybind11::handle source, bool convert)
        {
            if (!pybind11::detail::type_caster_base<Type>::load(source, convert))
            {
                return false;
            }
            // Only instances whose holder was constructed are registered; None
            // (no value) is refused where a reference is taken.
            return this->value == nullptr ||
                   pybind11::detail::get_object_handle(this->value, this->typeinfo);
        }
    };
} // namespace orvel
