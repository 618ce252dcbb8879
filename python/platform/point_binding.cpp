/*
 * Binds Point<2> and Point<3> as Point2D and Point3D. A point is built at its default or from a
 * list of exactly `dimension` coordinates. Its axes are read and set through a range check. It
 * also acts as a read-only sequence that accepts negative indices, converts to numpy through
 * __array__, and has string, repr and equality forms. Errors name the class, as in "[Point3D]
 * ...".
 */
#include "python/platform/point_binding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <absl/strings/str_cat.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "platform/geometry/point.h"
#include "python/common/platform_casters.h"

namespace py = pybind11;

namespace
{
    template <orvel::index_t dimension>
    orvel::local_index_t checked_axis(orvel::index_t axis)
    {
        // For example, a Point2D asked for axis 2 raises IndexError "... has axes 0 to 1".
        if (axis >= dimension)
        {
            throw py::index_error{absl::StrCat("[Point", dimension, "D] Axis ", axis,
                " is out of range: a point of dimension ", dimension, " has axes 0 to ",
                dimension - 1)};
        }
        return static_cast<orvel::local_index_t>(axis);
    }

    // A sequence index: negative ones count from the end.
    template <orvel::index_t dimension>
    orvel::local_index_t sequence_axis(std::int64_t index)
    {
        // Negative indices are shifted by the dimension: with dimension 3, -1 becomes axis 2 and
        // -3 becomes 0, while -4 gives -1 and is refused, with the message "has indices -3 to 2".
        const auto axis = index < 0 ? index + dimension : index;
        if (axis < 0 || axis >= dimension)
        {
            throw py::index_error{absl::StrCat("[Point", dimension, "D] Index ", index,
                " is out of range: a point of dimension ", dimension, " has indices ",
                -static_cast<int>(dimension), " to ", dimension - 1)};
        }
        return static_cast<orvel::local_index_t>(axis);
    }

    template <orvel::index_t dimension>
    void bind_point(py::module_& module)
    {
        using Point = orvel::Point<dimension>;
        const auto name = absl::StrCat("Point", dimension, "D");
        const auto string = [](const Point& point) {
            return point.string();
        };
        py::class_<Point>(module, name.c_str())
            .def(py::init<>())
            .def(py::init<const std::array<double, dimension>&>())
            .def("value",
                [](const Point& point, orvel::index_t axis) {
                    return point.value(checked_axis<dimension>(axis));
                })
            .def("set_value",
                [](Point& point, orvel::index_t axis, double value) {
                    point.set_value(checked_axis<dimension>(axis), value);
                })
            // A sequence of its coordinates: len(p), p[i], p[-1], list(p), and
            // numpy.asarray(p) gives a new float64 array of shape (dimension,).
            .def("__len__", [](const Point&) { return dimension; })
            .def("__getitem__",
                [](const Point& point, std::int64_t index) {
                    return point.value(sequence_axis<dimension>(index));
                })
            .def(
                "__array__",
                [](const Point& point, const py::object& dtype, const py::object&) {
                    // The coordinates are copied into a new float64 array, so numpy never shares
                    // the point's storage. The copy argument is accepted so that calls passing it
                    // are not refused, but its value is not used.
                    py::array_t<double> coordinates(static_cast<py::ssize_t>(dimension));
                    std::copy(point.values().begin(), point.values().end(),
                        coordinates.mutable_data());
                    if (dtype.is_none())
                    {
                        return py::object{coordinates};
                    }
                    // With a dtype given, astype returns a further converted array; for example
                    // dtype=int truncates 1.7 to 1.
                    return coordinates.attr("astype")(dtype);
                },
                py::arg("dtype") = py::none(), py::arg("copy") = py::none())
            .def("string", string)
            .def("__str__", string)
            .def("__repr__",
                [name](const Point& point) {
                    py::list coordinates;
                    for (const double value : point.values())
                    {
                        coordinates.append(value);
                    }
                    // Prints as the class name around a Python list, e.g. Point2D([1.0, 2.5]),
                    // using Python's own float repr.
                    return absl::StrCat(name, "(", std::string(py::repr(coordinates)), ")");
                })
            // As operators, a comparison with another type gives NotImplemented,
            // and so falls back to identity.
            .def(
                "__eq__",
                [](const Point& point, const Point& other) {
                    return point == other;
                },
                py::is_operator())
            .def(
                "__ne__",
                [](const Point& point, const Point& other) {
                    return point != other;
                },
                py::is_operator());
    }
} // namespace

namespace orvel
{
    void bind_points(py::module_& module)
    {
        // Each call registers one class on the module, first the 2D class and then the 3D class.
        bind_point<2>(module);
        bind_point<3>(module);
    }
} // namespace orvel
