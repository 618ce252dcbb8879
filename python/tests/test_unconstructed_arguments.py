"""An object made by __new__ alone, whose constructor never ran, is refused
wherever it is passed, as self or as an argument: the incompatible-arguments
TypeError, whose signature names its type. Nothing reads its raw storage."""
import numpy as np
import pytest

import quenmar_py
import vessari_py_scalar_function as vsf
import vessari_py_surface as vs
from conftest import full_name


def raw(cls):
    return cls.__new__(cls)


def square(surface_class, dimension):
    points = np.zeros((4, dimension))
    points[1, 0] = points[2, 1] = points[3, :2] = 1.0
    return surface_class(points, np.array([[0, 1, 2], [1, 3, 2]]))


# (name, the class never constructed, call(unconstructed object)) for every
# bound function that takes a point or a surface, and every method of the
# platform's classes and of the managers as self.
CASES = []
for dimension, point_class, manager_class, surface_class in (
        (2, quenmar_py.Point2D, vsf.DataConstraintManager2D, quenmar_py.TriangulatedSurface2D),
        (3, quenmar_py.Point3D, vsf.DataConstraintManager3D, quenmar_py.TriangulatedSurface3D)):
    CASES += [
        (f"{manager_class.__name__}.add_value_constraint(point)", point_class,
         lambda p, m=manager_class: m().add_value_constraint(p, 1.0, 1.0)),
        (f"{point_class.__name__}.__eq__(other)", point_class,
         lambda p, c=point_class, d=dimension: c.__eq__(c([0.0] * d), p)),
        (f"{point_class.__name__}.__ne__(other)", point_class,
         lambda p, c=point_class, d=dimension: c.__ne__(c([0.0] * d), p)),
    ]
    for method, args in (("value", (0,)), ("set_value", (0, 1.0)), ("__len__", ()),
                         ("__getitem__", (0,)), ("__array__", ()), ("string", ()),
                         ("__str__", ()), ("__repr__", ()),
                         ("__eq__", (point_class([0.0] * dimension),)),
                         ("__ne__", (point_class([0.0] * dimension),))):
        CASES.append((f"{point_class.__name__}.{method}(self)", point_class,
                      lambda p, c=point_class, n=method, a=args: getattr(c, n)(p, *a)))
    for method, args in (("nb_vertices", ()), ("nb_polygons", ()), ("point", (0,)),
                         ("points", ()), ("triangles", ())):
        CASES.append((f"{surface_class.__name__}.{method}(self)", surface_class,
                      lambda s, c=surface_class, n=method, a=args: getattr(c, n)(s, *a)))
    for method, args in (("load_value_constraints", ("x.csv",)), ("add_value_constraint",
                         (point_class([0.0] * dimension), 1.0, 1.0)),
                         ("remove_value_constraint", (0,)),
                         ("change_value_constraint_value", (0, 1.0)),
                         ("change_value_constraint_weight", (0, 1.0)),
                         ("nb_value_constraints", ()), ("value_constraints_mean_value", ()),
                         ("value_constraint_point", (0,)), ("value_constraint_value", (0,)),
                         ("value_constraint_weight", (0,)),
                         ("save_value_constraint_manager", ("x.csv",))):
        CASES.append((f"{manager_class.__name__}.{method}(self)", manager_class,
                      lambda m, c=manager_class, n=method, a=args: getattr(c, n)(m, *a)))
for function in ("convert_surface3d_into_2d", "compute_LSCM_parameterization"):
    CASES.append((f"vessari_py_surface.{function}(surface)", quenmar_py.TriangulatedSurface3D,
                  lambda s, f=function: getattr(vs, f)(s, "uv")))


@pytest.mark.parametrize("cls, call", [pytest.param(cls, call, id=name)
                                       for name, cls, call in CASES])
def test_unconstructed_object_is_refused(cls, call):
    try:
        result = call(raw(cls))
    except TypeError as error:
        assert "incompatible function arguments" in str(error)
        assert full_name(cls) in str(error)
    else:
        # A comparison operator refuses by NotImplemented, so that Python
        # falls back to identity.
        assert result is NotImplemented


def test_comparison_with_unconstructed_point_is_identity():
    point = quenmar_py.Point2D([0.0, 0.0])
    other = raw(quenmar_py.Point2D)
    assert not point == other
    assert point != other


def test_constructed_objects_still_pass():
    manager = vsf.DataConstraintManager2D()
    assert manager.add_value_constraint(quenmar_py.Point2D([0.5, 0.25]), 1.0, 2.0) == 0
    assert manager.value_constraint_point(0) == quenmar_py.Point2D([0.5, 0.25])
    assert square(quenmar_py.TriangulatedSurface3D, 3).nb_polygons() == 2
