/*
 * Binds TriangulatedSurface<2> and TriangulatedSurface<3> as the Python classes
 * TriangulatedSurface2D and TriangulatedSurface3D, held by std::unique_ptr. A surface is built
 * either empty or from a points array and a triangles array. The arrays are first checked for
 * shape and vertex range, then fed to a builder: points in row order, then triangles, then
 * adjacencies. The accessors check the vertex index and copy points and triangles into new numpy
 * arrays. The class name prefixes every error text, as in "[TriangulatedSurface3D] ...".
 */
#include "python/platform/bind_triangulated_surface.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_join.h>
#include <pybind11/numpy.h>

#include "platform/mesh/triangulated_surface.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "python/common/platform_casters.h"

namespace py = pybind11;

namespace
{
    // Nested sequences and arrays of other dtypes are converted: points from
    // any real or integer dtype; triangles only by numpy's safe casts (any
    // integer dtype but uint64), so that a float array is refused rather than
    // truncated.
    using PointArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
    using IndexArray = py::array_t<std::int64_t, py::array::c_style>;

    std::string shape_text(const py::array& array)
    {
        // Spells the shape as Python prints a tuple: shape (4, 2) gives "(4, 2)", and a 1-D shape
        // (5) gives "(5,)".
        return absl::StrCat("(", absl::StrJoin(array.shape(), array.shape() + array.ndim(), ", "),
            array.ndim() == 1 ? ",)" : ")");
    }

    // Rows of an (n, columns) array; an empty array of any shape has none.
    py::ssize_t checked_rows(
        const std::string& name, const char* what, const py::array& array, py::ssize_t columns)
    {
        // A zero-size array passes whatever its shape, so (0,) or (0, 7) counts as no rows; an
        // empty points array with non-empty triangles then fails the index check below.
        if (array.size() == 0)
        {
            return 0;
        }
        // For example, dimension-3 points of shape (4, 2) are refused with "points must be an
        // array of shape (n, 3), got shape (4, 2)".
        if (array.ndim() != 2 || array.shape(1) != columns)
        {
            throw py::value_error{absl::StrCat("[", name, "] ", what,
                " must be an array of shape (n, ", columns, "), got shape ", shape_text(array))};
        }
        return array.shape(0);
    }

    template <orvel::index_t dimension>
    std::unique_ptr<orvel::TriangulatedSurface<dimension>> surface_from_arrays(
        const std::string& name, const PointArray& points, const IndexArray& triangles)
    {
        const auto nb_points = checked_rows(name, "points", points, dimension);
        const auto nb_triangles = checked_rows(name, "triangles", triangles, 3);
        // The c_style flag makes the rows contiguous, so vertex k of triangle t sits at index[3 *
        // t + k].
        const auto* index = triangles.data();
        // Every index is checked before anything is created, so a bad array never leaves a
        // half-built surface. With 4 points, a 4 at flat position k = 7 is reported as triangle 2
        // (7 / 3) referring to vertex 4.
        for (py::ssize_t k = 0; k < nb_triangles * 3; k++)
        {
            if (index[k] < 0 || index[k] >= nb_points)
            {
                throw py::value_error{absl::StrCat("[", name, "] Triangle ", k / 3,
                    " refers to vertex ", index[k], ", out of range for ", nb_points, " points")};
            }
        }

        auto surface = orvel::TriangulatedSurface<dimension>::create();
        auto builder = orvel::TriangulatedSurfaceBuilder<dimension>::create(*surface);
        const auto* coordinates = points.data();
        for (py::ssize_t v = 0; v < nb_points; v++)
        {
            std::array<double, dimension> values;
            // Row v starts at v * dimension: with dimension 3, vertex 2 takes elements 6, 7 and 8.
            std::copy_n(coordinates + v * dimension, dimension, values.begin());
            builder->create_point(orvel::Point<dimension>{values});
        }
        for (py::ssize_t t = 0; t < nb_triangles; t++)
        {
            // The casts cannot lose values, because each index was checked above to lie in [0,
            // nb_points).
            builder->create_triangle({static_cast<orvel::index_t>(index[3 * t]),
                static_cast<orvel::index_t>(index[3 * t + 1]),
                static_cast<orvel::index_t>(index[3 * t + 2])});
        }
        // Runs once every triangle exists, since adjacency links triangles to one another.
        builder->compute_polygon_adjacencies();
        return surface;
    }

    template <orvel::index_t dimension>
    void bind_triangulated_surface(py::module_& module)
    {
        using Surface = orvel::TriangulatedSurface<dimension>;
        using orvel::index_t;
        const auto name = absl::StrCat("TriangulatedSurface", dimension, "D");
        py::class_<Surface, std::unique_ptr<Surface>>(module, name.c_str())
            .def(py::init([] { return Surface::create(); }))
            .def(py::init([name](const PointArray& points, const IndexArray& triangles) {
                return surface_from_arrays<dimension>(name, points, triangles);
            }),
                py::arg("points").none(false), py::arg("triangles").none(false))
            .def("nb_vertices",
                [](const Surface& surface) {
                    return surface.nb_vertices();
                })
            .def("nb_polygons",
                [](const Surface& surface) {
                    return surface.nb_polygons();
                })
            .def("point",
                [name](const Surface& surface, index_t vertex) {
                    // An out-of-range vertex raises IndexError here and never reaches the
                    // library's point().
                    if (vertex >= surface.nb_vertices())
                    {
                        throw py::index_error{absl::StrCat("[", name, "] Vertex ", vertex,
                            " is out of range: the surface has ", surface.nb_vertices(),
                            " vertices")};
                    }
                    return surface.point(vertex);
                })
            .def("points",
                [](const Surface& surface) {
                    // A new (nb_vertices, dimension) float64 array filled coordinate by
                    // coordinate; writing to it leaves the surface unchanged.
                    py::array_t<double> result({static_cast<py::ssize_t>(surface.nb_vertices()),
                        static_cast<py::ssize_t>(dimension)});
                    auto values = result.template mutable_unchecked<2>();
                    for (index_t v = 0; v < surface.nb_vertices(); v++)
                    {
                        for (index_t axis = 0; axis < dimension; axis++)
                        {
                            values(v, axis) =
                                surface.point(v).value(static_cast<orvel::local_index_t>(axis));
                        }
                    }
                    return result;
                })
            .def("triangles", [](const Surface& surface) {
                // One row per polygon holding its three vertex indices in the surface's order, in
                // the dtype of index_t.
                py::array_t<index_t> result(
                    {static_cast<py::ssize_t>(surface.nb_polygons()), py::ssize_t{3}});
                auto values = result.template mutable_unchecked<2>();
                for (index_t t = 0; t < surface.nb_polygons(); t++)
                {
                    for (orvel::local_index_t k = 0; k < 3; k++)
                    {
                        values(t, k) = surface.polygon_vertex({t, k});
                    }
                }
                return result;
            });
    }
} // namespace

namespace orvel
{
    void bind_triangulated_surfaces(py::module_& module)
    {
        // Each call registers one class on the module, first the 2D class and then the 3D class.
        bind_triangulated_surface<2>(module);
        bind_triangulated_surface<3>(module);
    }
} // namespace orvel
