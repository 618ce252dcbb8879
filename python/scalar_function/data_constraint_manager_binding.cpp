#include "python/scalar_function/data_constraint_manager_binding.h"

#include <tuple>
#include <utility>

#include <absl/strings/str_cat.h>

#include "python/common/platform_casters.h"
#include "python/common/string_view_caster.h"
#include "scalar_function/data_constraint_manager.h"

namespace pybind11
{
    namespace detail
    {
        // A manager whose constructor never ran is refused as self.
        template <orvel::index_t dimension>
        struct type_caster<orvel::DataConstraintManager<dimension>>
            : orvel::ConstructedCaster<orvel::DataConstraintManager<dimension>>
        {
        };
    } // namespace detail
} // namespace pybind11

namespace py = pybind11;

namespace
{
    template <typename Manager>
    void check_index(const Manager& manager, orvel::index_t index)
    {
        const auto count = manager.nb_value_constraints();
        if (index >= count)
        {
            throw py::index_error{absl::StrCat("Value constraint index ", index,
                " is out of range: the manager holds ", count, " value constraints")};
        }
    }

    // Every method is bound through these wrappers: self by reference
    // (pybind11 would pass None as a null this). The library checks no index,
    // so methods taking one also check it against the constraint count first.
    template <bool checks_index, typename Self, typename Result, typename... Args,
        typename Method>
    auto make_method(Method method)
    {
        return [method](Self& manager, Args... args) -> Result {
            if constexpr (checks_index)
            {
                check_index(manager, std::get<0>(std::tie(args...)));
            }
            return (manager.*method)(std::forward<Args>(args)...);
        };
    }

    template <bool checks_index = false, typename Manager, typename Result, typename... Args>
    auto method(Result (Manager::*pointer)(Args...))
    {
        return make_method<checks_index, Manager, Result, Args...>(pointer);
    }

    template <bool checks_index = false, typename Manager, typename Result, typename... Args>
    auto method(Result (Manager::*pointer)(Args...) const)
    {
        return make_method<checks_index, const Manager, Result, Args...>(pointer);
    }

    template <typename Method>
    auto index_checked_method(Method pointer)
    {
        return method<true>(pointer);
    }
} // namespace

namespace orvel
{
    template <index_t dimension>
    void bind_data_constraint_manager(py::module_& module)
    {
        // Arguments are left unnamed: pybind11 then names them arg0, arg1, ...
        // in signatures and accepts no keyword for them (py::pos_only would
        // also add ", /" to every printed signature).
        using Manager = DataConstraintManager<dimension>;
        const auto name = absl::StrCat("DataConstraintManager", dimension, "D");
        py::class_<Manager, std::unique_ptr<Manager>>(module, name.c_str())
            .def(py::init<>())
            .def("load_value_constraints", method(&Manager::load_value_constraints))
            .def("add_value_constraint", method(&Manager::add_value_constraint))
            .def("remove_value_constraint",
                index_checked_method(&Manager::remove_value_constraint))
            .def("change_value_constraint_value",
                index_checked_method(&Manager::change_value_constraint_value))
            .def("change_value_constraint_weight",
                index_checked_method(&Manager::change_value_constraint_weight))
            .def("nb_value_constraints", method(&Manager::nb_value_constraints))
            .def("value_constraints_mean_value", method(&Manager::value_constraints_mean_value))
            .def("value_constraint_point", index_checked_method(&Manager::value_constraint_point))
            .def("value_constraint_value", index_checked_method(&Manager::value_constraint_value))
            .def("value_constraint_weight",
                index_checked_method(&Manager::value_constraint_weight))
            .def("save_value_constraint_manager",
                method(&Manager::save_value_constraint_manager));
    }

    template void bind_data_constraint_manager<2>(py::module_&);
    template void bind_data_constraint_manager<3>(py::module_&);
} // namespace orvel
