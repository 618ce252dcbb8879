#pragma once

#include <pybind11/pybind11.h>

#include "platform/basic/common.h"

namespace orvel
{
    /// Registers DataConstraintManager2D or DataConstraintManager3D (wrapping
    /// DataConstraintManager<dimension>, held by std::unique_ptr) with its
    /// constructor and eleven methods. Arguments are positional only; an index
    /// at or above nb_value_constraints() raises IndexError and never reaches
    /// the library. Points are converted through the Point2D/Point3D types that
    /// the platform module registers.
    template <index_t dimension>
    void bind_data_constraint_manager(pybind11::module_& module);
} // namespace orvel
