#pragma once

// Library type names in the texts of the system's modules.
//
// pybind11 prints a type that no module has registered by its demangled C++
// name, and the platform's dimension parameter is unsigned: a script that did
// not import quenmar_py first reads "orvel::Point<2u>" where the library
// writes orvel::Point<2>. The modules print such names as the library writes
// them, in signatures (docstrings, the incompatible-arguments TypeError, the
// result-conversion TypeError) and in the "Unregistered type : " error of a
// result that cannot be converted. Registered types still print as their
// Python type ("quenmar_py.Point2D"). pybind11 (2.10) composes signatures
// from typeid names with no hook for another spelling, hence the rewrite of
// the composed texts once the module is defined.

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include "platform/geometry/point.h"
#include "platform/mesh/triangulated_surface.h"

namespace orvel
{
    namespace detail
    {
        /// The text with every unsigned template argument of a demangled name
        /// ("<2u>", "<2u, 3u>") written without its suffix.
        inline std::string without_unsigned_suffixes(const std::string& text)
        {
            static const std::regex suffix{"([<,] ?[0-9]+)u(?=[,>])"};
            return std::regex_replace(text, suffix, "$1");
        }

        /// Rewrites a heap string that pybind11 owns (and frees) in place:
        /// the rewrite is never longer.
        inline void rewrite_in_place(char* text)
        {
            if (text == nullptr)
            {
                return;
            }
            const auto rewritten = without_unsigned_suffixes(text);
            std::copy(rewritten.c_str(), rewritten.c_str() + rewritten.size() + 1, text);
        }

        /// The signatures of every overload of a pybind11 function, and its
        /// docstring; other objects are left alone.
        inline void rewrite_function_texts(pybind11::handle object)
        {
            if (PyObject_TypeCheck(object.ptr(), &PyStaticMethod_Type))
            {
                rewrite_function_texts(object.attr("__func__"));
                return;
            }
            const auto function = pybind11::detail::get_function(object);
            if (!function || !PyCFunction_Check(function.ptr()))
            {
                return;
            }
            auto* self = PyCFunction_GET_SELF(function.ptr());
            if (self == nullptr || !PyCapsule_CheckExact(self) ||
                PyCapsule_GetName(self) != pybind11::detail::get_function_record_capsule_name())
            {
                return;
            }
            auto* record = static_cast<pybind11::detail::function_record*>(
                PyCapsule_GetPointer(self, PyCapsule_GetName(self)));
            for (; record != nullptr; record = record->next)
            {
                rewrite_in_place(record->signature);
            }
            auto* method = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
            rewrite_in_place(const_cast<char*>(method->ml_doc));
        }
    }  // namespace detail

    /// Call last in a module's definition: the functions of the module and
    /// the methods of its classes then print library names without the
    /// unsigned suffix.
    inline void print_library_type_names(pybind11::module_& module)
    {
        for (const auto item :
             pybind11::reinterpret_borrow<pybind11::dict>(module.attr("__dict__")))
        {
            detail::rewrite_function_texts(item.second);
            if (PyType_Check(item.second.ptr()))
            {
                // A class's __dict__ is a read-only mapping proxy, not a dict.
                for (const auto member : item.second.attr("__dict__").attr("values")())
                {
                    detail::rewrite_function_texts(member);
                }
            }
        }
    }

    /// When a result conversion failed with pybind11's "Unregistered type : "
    /// TypeError, the same error naming the type as the library writes it.
    inline void rewrite_unregistered_type_error()
    {
        if (!PyErr_ExceptionMatches(PyExc_TypeError))
        {
            return;
        }
        PyObject* type;
        PyObject* value;
        PyObject* traceback;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        const auto message = pybind11::str(pybind11::handle{value}).cast<std::string>();
        if (message.rfind("Unregistered type : ", 0) != 0)
        {
            PyErr_Restore(type, value, traceback);
            return;
        }
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        PyErr_SetString(PyExc_TypeError, detail::without_unsigned_suffixes(message).c_str());
    }
}  // namespace orvel

namespace pybind11
{
    namespace detail
    {
        /// pybind11's caster, with the error of a result it cannot convert
        /// naming the library type.
        template <typename Base>
        struct library_named_caster : Base
        {
            template <typename Source>
            static handle cast(Source&& source, return_value_policy policy, handle parent)
            {
                const auto result = Base::cast(std::forward<Source>(source), policy, parent);
                if (!result)
                {
                    orvel::rewrite_unregistered_type_error();
                }
                return result;
            }
        };

        template <orvel::index_t dimension>
        struct type_caster<orvel::Point<dimension>>
            : library_named_caster<type_caster_base<orvel::Point<dimension>>>
        {
        };

        template <orvel::index_t dimension>
        struct type_caster<std::unique_ptr<orvel::TriangulatedSurface<dimension>>>
            : library_named_caster<
                  move_only_holder_caster<orvel::TriangulatedSurface<dimension>,
                                          std::unique_ptr<orvel::TriangulatedSurface<dimension>>>>
        {
        };
    }  // namespace detail
}  // namespace pybind11
