#pragma once

// Conversion of absl::string_view arguments and results for every module of the
// project. Include it before binding anything that takes or returns a view.
//
// In this Abseil build absl::string_view is a class of its own, which pybind11
// does not know. It is given pybind11's own string conversion in its view form,
// the one pybind11 applies to std::string_view:
// - a str is passed as its UTF-8 text, read from the UTF-8 form the str keeps
//   (a str holding a lone surrogate has none and is refused);
// - bytes and bytearray are passed as their bytes, unchanged;
// - every other object (path objects and None included) is refused.
// The view points into the Python object and is valid only during the call.
// A returned view becomes a new str decoded as UTF-8.

#include <absl/strings/string_view.h>
#include <pybind11/pybind11.h>

#ifndef ABSL_USES_STD_STRING_VIEW
namespace pybind11
{
    namespace detail
    {
        template <>
        struct type_caster<absl::string_view> : string_caster<absl::string_view, true>
        {
        };
    } // namespace detail
} // namespace pybind11
#endif
