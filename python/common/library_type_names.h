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
// the composed texts once the module is defined. The rewrite reaches into
// pybind11's internal function records: another pybind11 version stops the
// build (below), and a module whose functions it cannot find fails its import.

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#if PYBIND11_VERSION_MAJOR != 2 || PYBIND11_VERSION_MINOR != 10
#error \
    "python/common/library_type_names.h rewrites the texts of pybind11 2.10 in its internal \
function records (detail::function_record, its signature and next fields, the record capsule \
of detail::get_function_record_capsule_name, the method's ml_doc): re-check them against this \
pybind11 version and run python/tests, which compare docstrings and TypeError texts, before \
accepting the version here."
#endif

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
        /// docstring; other objects are left alone. Whether the object was a
        /// pybind11 function.
        inline bool rewrite_function_texts(pybind11::handle object)
        {
            if (PyObject_TypeCheck(object.ptr(), &PyStaticMethod_Type))
            {
                return rewrite_function_texts(object.attr("__func__"));
            }
            const auto function = pybind11::detail::get_function(object);
            if (!function || !PyCFunction_Check(function.ptr()))
            {
                return false;
            }
            auto* self = PyCFunction_GET_SELF(function.ptr());
            if (self == nullptr || !PyCapsule_CheckExact(self) ||
                PyCapsule_GetName(self) != pybind11::detail::get_function_record_capsule_name())
            {
                return false;
            }
            auto* record = static_cast<pybind11::detail::function_record*>(
                PyCapsule_GetPointer(self, PyCapsule_GetName(self)));
            for (; record != nullptr; record = record->next)
            {
                rewrite_in_place(record->signature);
            }
            auto* method = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
            rewrite_in_place(const_cast<char*>(method->ml_doc));
            return true;
        }
    }  // namespace detail

    /// Call last in a module's definition: the functions of the module and
    /// the methods of its classes then print library names without the
    /// unsigned suffix. Throws std::runtime_error (the import fails) when it
    /// finds no pybind11 function in the module: every module defines one at
    /// least, so the function records are no longer where they were looked
    /// for, and the texts would silently keep pybind11's spelling.
    inline void print_library_type_names(pybind11::module_& module)
    {
        bool rewritten = false;
        for (const auto item :
             pybind11::reinterpret_borrow<pybind11::dict>(module.attr("__dict__")))
        {
            rewritten |= detail::rewrite_function_texts(item.second);
            if (PyType_Check(item.second.ptr()))
            {
                // A class's __dict__ is a read-only mapping proxy, not a dict.
                for (const auto member : item.second.attr("__dict__").attr("values")())
                {
                    rewritten |= detail::rewrite_function_texts(member);
                }
            }
        }
        if (!rewritten)
        {
            throw std::runtime_error{
                "[print_library_type_names] No pybind11 function record found in module " +
                module.attr("__name__").cast<std::string>() +
                ": the library type names cannot be written in its texts"};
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

    }  // namespace detail
}  // namespace pybind11
