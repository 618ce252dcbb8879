"""vessari_py_surface: its library class and the two surface functions."""
import gc
import math
import pathlib
import sys

import numpy as np
import pytest

import quenmar_py
import vessari_py_surface as vs
from conftest import incompatible_arguments, run_python

S3 = "quenmar_py.TriangulatedSurface3D"
SIGNATURES = {
    "convert_surface3d_into_2d": f"(arg0: {S3}, arg1: str) -> quenmar_py.TriangulatedSurface2D",
    "compute_LSCM_parameterization": f"(arg0: {S3}, arg1: str) -> None",
}
FUNCTIONS = list(SIGNATURES)
STANDARD_ATTRIBUTES = {"__doc__", "__file__", "__loader__", "__name__", "__package__",
                       "__spec__"}


def planar_grid(n=6, origin=(0.5, -1.0, 2.0)):
    """An n x n grid of the unit square placed in a tilted plane: points and triangles."""
    x = np.array([1.0, 2.0, 2.0]) / 3
    y = np.array([2.0, 1.0, -2.0]) / 3
    u, v = np.meshgrid(np.linspace(0, 1, n + 1), np.linspace(0, 1, n + 1))
    points = np.asarray(origin) + u.reshape(-1, 1) * x + v.reshape(-1, 1) * y
    triangles = []
    for j in range(n):
        for i in range(n):
            a, b = j * (n + 1) + i, j * (n + 1) + i + 1
            c, d = b + n + 1, a + n + 1
            triangles += [[a, b, c], [a, c, d]]
    return points, np.array(triangles)


def signed_areas(points, triangles):
    e1 = points[triangles[:, 1]] - points[triangles[:, 0]]
    e2 = points[triangles[:, 2]] - points[triangles[:, 0]]
    return (e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]) / 2


def edge_lengths(points, triangles):
    ends = [(0, 1), (1, 2), (2, 0)]
    return np.concatenate([np.linalg.norm(points[triangles[:, a]] - points[triangles[:, b]],
                                          axis=1) for a, b in ends])


@pytest.fixture
def disk():
    return quenmar_py.TriangulatedSurface3D(*planar_grid())


# Module and library class


def test_docstring_and_names():
    assert vs.__doc__ == "Vessari Python binding for surface"
    assert set(dir(vs)) - STANDARD_ATTRIBUTES == {
        "VessariSurface", "convert_surface3d_into_2d", "compute_LSCM_parameterization"}


def test_library_class_has_no_constructor():
    with pytest.raises(TypeError) as error:
        vs.VessariSurface()
    assert str(error.value) == "vessari_py_surface.VessariSurface: No constructor defined!"


def test_initialize_returns_none_and_can_be_repeated():
    assert vs.VessariSurface.initialize.__doc__ == "initialize() -> None\n"
    assert vs.VessariSurface.initialize() is None
    assert vs.VessariSurface.initialize() is None


@pytest.mark.parametrize("args, kwargs", [((0,), {}), ((), {"force": True})],
                         ids=["positional", "keyword"])
def test_initialize_takes_no_argument(args, kwargs):
    with pytest.raises(TypeError) as error:
        vs.VessariSurface.initialize(*args, **kwargs)
    assert str(error.value) == incompatible_arguments("initialize", ["() -> None"], args, kwargs)


def test_import_does_not_initialise_the_library(tmp_path):
    # The mesh library's initialisation registers the point-set writers, and
    # VessariSurface.initialize() is what runs it here.
    filename = str(tmp_path / "constraints.csv")
    result = run_python(rf"""
import quenmar_py
import vessari_py_scalar_function as vsf
import vessari_py_surface as vs
m = vsf.DataConstraintManager2D()
m.add_value_constraint(quenmar_py.Point2D([0.0, 1.0]), 2.0, 3.0)
try:
    m.save_value_constraint_manager({filename!r})
except RuntimeError as e:
    print("refused")
vs.VessariSurface.initialize()
m.save_value_constraint_manager({filename!r})
print("saved")
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["refused", "saved"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_docstrings(name):
    assert getattr(vs, name).__doc__ == name + SIGNATURES[name] + "\n"


def test_without_platform_module_types_print_as_library_types():
    result = run_python(r"""
import vessari_py_surface as vs
print(vs.convert_surface3d_into_2d.__doc__.splitlines()[0])
try:
    vs.compute_LSCM_parameterization(object(), "uv")
except TypeError as e:
    print("refused")
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "convert_surface3d_into_2d(arg0: orvel::TriangulatedSurface<3>, arg1: str)"
        " -> orvel::TriangulatedSurface<2>",
        "refused",
    ]


# The parameterization road


def test_planar_surface_is_developed_isometrically(disk):
    points, triangles = planar_grid()
    assert vs.compute_LSCM_parameterization(disk, "uv") is None
    flat = vs.convert_surface3d_into_2d(disk, "uv")
    assert isinstance(flat, quenmar_py.TriangulatedSurface2D)
    np.testing.assert_array_equal(flat.triangles(), triangles)
    uv = flat.points()
    assert uv.shape == (len(points), 2)
    np.testing.assert_allclose(edge_lengths(uv, triangles), edge_lengths(points, triangles),
                               rtol=1e-10)
    assert (signed_areas(uv, triangles) > 0).all()
    # The 3D surface is used in place and keeps its geometry.
    np.testing.assert_array_equal(disk.points(), points)


def test_curved_surface_has_no_flipped_triangle():
    points, triangles = planar_grid(12, origin=(0.0, 0.0, 0.0))
    points[:, 2] += 2 * ((points[:, 0] - 0.5) ** 2 + (points[:, 1] - 0.2) ** 2)
    surface = quenmar_py.TriangulatedSurface3D(points, triangles)
    vs.compute_LSCM_parameterization(surface, "uv")
    uv = vs.convert_surface3d_into_2d(surface, "uv").points()
    assert (signed_areas(uv, triangles) > 0).all()
    assert math.isclose(signed_areas(uv, triangles).sum(),
                        sum(np.linalg.norm(np.cross(points[t[1]] - points[t[0]],
                                                    points[t[2]] - points[t[0]])) / 2
                            for t in triangles), rel_tol=1e-12)


@pytest.mark.parametrize("name", ["uv", b"uv", bytearray(b"uv")], ids=["str", "bytes", "bytearray"])
def test_name_accepts_text_and_bytes(disk, name):
    vs.compute_LSCM_parameterization(disk, name)
    assert vs.convert_surface3d_into_2d(disk, "uv").nb_vertices() == disk.nb_vertices()


def test_each_call_returns_a_new_object_owning_its_surface(disk):
    vs.compute_LSCM_parameterization(disk, "uv")
    first = vs.convert_surface3d_into_2d(disk, "uv")
    second = vs.convert_surface3d_into_2d(disk, "uv")
    assert first is not second
    # Only this frame refers to the result: dropping it deletes the surface.
    assert sys.getrefcount(first) == 2
    expected = first.points()
    del disk, second
    gc.collect()
    np.testing.assert_array_equal(first.points(), expected)


# Refused arguments and library failures


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("position", [0, 1])
def test_none_is_refused(disk, name, position):
    args = [disk, "uv"]
    args[position] = None
    with pytest.raises(TypeError) as error:
        getattr(vs, name)(*args)
    assert str(error.value) == incompatible_arguments(name, [SIGNATURES[name]], args)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("positional, keywords", [
    ((), ("surface", "name")), (("surface",), ("name",)), (("surface", "name"), ("extra",))],
    ids=["all-keywords", "mixed", "extra-keyword"])
def test_arguments_are_positional_only(disk, name, positional, keywords):
    values = {"surface": disk, "name": "uv", "extra": 1}
    args = [values[key] for key in positional]
    kwargs = {key: values[key] for key in keywords}
    with pytest.raises(TypeError) as error:
        getattr(vs, name)(*args, **kwargs)
    assert str(error.value) == incompatible_arguments(name, [SIGNATURES[name]], args, kwargs)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("make_args", [
    lambda s: (quenmar_py.TriangulatedSurface2D(), "uv"),
    lambda s: (s.points(), "uv"),
    lambda s: (s, 3),
    lambda s: (s, pathlib.Path("uv")),
    lambda s: (s,),
    lambda s: (s, "uv", "uv"),
], ids=["2D-surface", "array", "int-name", "path-name", "one-argument", "three-arguments"])
def test_wrong_arguments_are_refused(disk, name, make_args):
    args = make_args(disk)
    with pytest.raises(TypeError) as error:
        getattr(vs, name)(*args)
    assert str(error.value) == incompatible_arguments(name, [SIGNATURES[name]], args)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_surface_without_constructor_is_refused(name):
    raw = quenmar_py.TriangulatedSurface3D.__new__(quenmar_py.TriangulatedSurface3D)
    with pytest.raises(TypeError) as error:
        getattr(vs, name)(raw, "uv")
    assert str(error.value) == incompatible_arguments(name, [SIGNATURES[name]], [raw, "uv"])


@pytest.mark.parametrize("function, make_surface, message", [
    ("compute_LSCM_parameterization", quenmar_py.TriangulatedSurface3D,
     "[compute_LSCM_parameterization] The surface is empty"),
    ("compute_LSCM_parameterization",
     lambda: quenmar_py.TriangulatedSurface3D(
         [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 2, 1], [0, 1, 3], [1, 2, 3], [2, 0, 3]]),
     "[compute_LSCM_parameterization] The surface is not a disk: it has no boundary"),
    ("convert_surface3d_into_2d", lambda: quenmar_py.TriangulatedSurface3D(*planar_grid(2)),
     '[convert_surface3d_into_2d] The surface has no vertex attribute "uv"'),
], ids=["empty", "closed", "no-attribute"])
def test_library_failures_raise_runtime_error(function, make_surface, message):
    with pytest.raises(RuntimeError) as error:
        getattr(vs, function)(make_surface(), "uv")
    assert str(error.value) == message


def test_module_stays_usable_after_a_failure(disk):
    with pytest.raises(RuntimeError):
        vs.convert_surface3d_into_2d(disk, "uv")
    with pytest.raises(RuntimeError, match="another value type than Point<2>"):
        vs.compute_LSCM_parameterization(disk, "points")
    vs.compute_LSCM_parameterization(disk, "uv")
    assert vs.convert_surface3d_into_2d(disk, "uv").nb_polygons() == disk.nb_polygons()


def test_surface_at_an_extreme_scale_has_the_scaled_map(disk):
    scale = 1e-100
    points, triangles = planar_grid()
    tiny = quenmar_py.TriangulatedSurface3D(points * scale, triangles)
    vs.compute_LSCM_parameterization(disk, "uv")
    vs.compute_LSCM_parameterization(tiny, "uv")
    expected = vs.convert_surface3d_into_2d(disk, "uv").points() * scale
    uv = vs.convert_surface3d_into_2d(tiny, "uv").points()
    np.testing.assert_allclose(uv, expected, rtol=0, atol=1e-12 * scale)
    assert (signed_areas(uv, triangles) > 0).all()
