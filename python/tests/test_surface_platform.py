"""TriangulatedSurface2D and TriangulatedSurface3D of the platform module."""
import numpy as np
import pytest

import quenmar_py

SURFACES = [
    pytest.param(quenmar_py.TriangulatedSurface2D, 2, id="2D"),
    pytest.param(quenmar_py.TriangulatedSurface3D, 3, id="3D"),
]
POINT_CLASSES = {2: quenmar_py.Point2D, 3: quenmar_py.Point3D}


def square(dimension):
    """A unit square cut into two counter-clockwise triangles."""
    points = [[0, 0, 0.5], [1, 0, 0.5], [1, 1, 0.5], [0, 1, 0.5]]
    return [p[:dimension] for p in points], [[0, 1, 2], [0, 2, 3]]


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
def test_default_surface_is_empty(surface_class, dimension):
    surface = surface_class()
    assert (surface.nb_vertices(), surface.nb_polygons()) == (0, 0)
    assert surface.points().shape == (0, dimension)
    assert surface.triangles().shape == (0, 3)


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
@pytest.mark.parametrize("convert", [
    pytest.param(lambda p, t: (p, t), id="lists"),
    pytest.param(lambda p, t: ([tuple(x) for x in p], tuple(tuple(x) for x in t)), id="tuples"),
    pytest.param(lambda p, t: (np.array(p, dtype=np.float64), np.array(t, dtype=np.int64)),
                 id="numpy"),
    pytest.param(lambda p, t: (np.array(p, dtype=np.float32), np.array(t, dtype=np.uint32)),
                 id="numpy-narrow"),
    pytest.param(lambda p, t: (np.asfortranarray(np.array(p, dtype=float)),
                               np.asfortranarray(np.array(t, dtype=np.int32))), id="fortran"),
])
def test_build_from_points_and_triangles_and_read_back(surface_class, dimension, convert):
    points, triangles = square(dimension)
    surface = surface_class(*convert(points, triangles))
    assert (surface.nb_vertices(), surface.nb_polygons()) == (4, 2)
    read_points = surface.points()
    assert read_points.dtype == np.float64 and read_points.shape == (4, dimension)
    np.testing.assert_array_equal(read_points, np.array(points, dtype=np.float64))
    read_triangles = surface.triangles()
    assert read_triangles.dtype == np.uint32
    np.testing.assert_array_equal(read_triangles, triangles)
    assert surface.point(2) == POINT_CLASSES[dimension](points[2])


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
def test_keywords_and_empty_inputs(surface_class, dimension):
    points, triangles = square(dimension)
    surface = surface_class(points=points, triangles=triangles)
    assert surface.nb_polygons() == 2
    empty = surface_class([], [])
    assert (empty.nb_vertices(), empty.nb_polygons()) == (0, 0)
    lonely = surface_class(points, np.zeros((0, 3), dtype=np.int64))
    assert (lonely.nb_vertices(), lonely.nb_polygons()) == (4, 0)


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
def test_arrays_read_back_are_copies(surface_class, dimension):
    surface = surface_class(*square(dimension))
    surface.points()[:] = 7
    surface.triangles()[:] = 0
    assert surface.points()[1][0] == 1
    np.testing.assert_array_equal(surface.triangles(), [[0, 1, 2], [0, 2, 3]])


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
def test_point_index_out_of_range(surface_class, dimension):
    surface = surface_class(*square(dimension))
    with pytest.raises(IndexError) as error:
        surface.point(4)
    assert str(error.value) == (f"[TriangulatedSurface{dimension}D] Vertex 4 is out of range: "
                                "the surface has 4 vertices")


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
@pytest.mark.parametrize("change, message", [
    (lambda p, t: (np.zeros((4, 4)), t),
     "points must be an array of shape (n, {d}), got shape (4, 4)"),
    (lambda p, t: (np.zeros(6), t), "points must be an array of shape (n, {d}), got shape (6,)"),
    (lambda p, t: (p, [0, 1, 2]), "triangles must be an array of shape (n, 3), got shape (3,)"),
    (lambda p, t: (p, [[0, 1, 2, 3]]),
     "triangles must be an array of shape (n, 3), got shape (1, 4)"),
    (lambda p, t: (p, [[0, 1, 2], [0, 4, 3]]),
     "Triangle 1 refers to vertex 4, out of range for 4 points"),
    (lambda p, t: (p, [[0, -1, 2]]), "Triangle 0 refers to vertex -1, out of range for 4 points"),
], ids=["point-width", "flat-points", "flat-triangles", "quad", "index-high", "index-negative"])
def test_malformed_arrays_raise_value_error(surface_class, dimension, change, message):
    with pytest.raises(ValueError) as error:
        surface_class(*change(*square(dimension)))
    assert str(error.value) == f"[TriangulatedSurface{dimension}D] " + message.format(d=dimension)


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
@pytest.mark.parametrize("change", [
    lambda p, t: (None, t),
    lambda p, t: (p, None),
    lambda p, t: (p, np.array(t, dtype=np.float64)),
    lambda p, t: ([["a"] * len(p[0])] * 4, t),
    lambda p, t: (p, [["a", "b", "c"]]),
    lambda p, t: (p,),
], ids=["None-points", "None-triangles", "float-indices", "text-points", "text-indices",
        "missing-triangles"])
def test_wrong_types_are_refused(surface_class, dimension, change):
    with pytest.raises(TypeError) as error:
        surface_class(*change(*square(dimension)))
    name = f"quenmar_py.TriangulatedSurface{dimension}D"
    assert str(error.value).startswith(
        "__init__(): incompatible constructor arguments. The following argument types are "
        f"supported:\n    1. {name}()\n    2. {name}(points: numpy.ndarray[numpy.float64], "
        "triangles: numpy.ndarray[numpy.int64])\n\nInvoked with: ")


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
def test_surfaces_have_no_instance_dictionary(surface_class, dimension):
    with pytest.raises(AttributeError):
        surface_class().extra = 1


@pytest.mark.parametrize("surface_class, dimension", SURFACES)
@pytest.mark.parametrize("method, args", [("nb_vertices", ()), ("points", ()), ("point", (0,))])
def test_instance_without_constructor_is_refused(surface_class, dimension, method, args):
    # __new__ alone leaves no surface behind the object.
    raw = surface_class.__new__(surface_class)
    with pytest.raises(TypeError, match=rf"^{method}\(\): incompatible function arguments"):
        getattr(raw, method)(*args)
