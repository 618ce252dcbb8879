"""Import of vessari_py_scalar_function and its library class."""
import importlib.util
import sys

import pytest

import vessari_py_scalar_function as vsf
from conftest import incompatible_arguments, run_python

ENUMERATORS = [
    "FDM_laplacian_minimization",
    "FDM_hessian_minimization",
    "FDM_curvature_minimization",
    "FDM_boundaryfree_laplacian_minimization",
    "FDM_boundaryfree_hessian_minimization",
    "FDM_boundaryfree_curvature_minimization",
]
STANDARD_ATTRIBUTES = {"__doc__", "__file__", "__loader__", "__name__", "__package__",
                       "__spec__"}


def test_docstring():
    assert vsf.__doc__ == "Vessari Python binding for scalar_function"


def test_module_holds_exactly_the_bound_names():
    assert set(dir(vsf)) - STANDARD_ATTRIBUTES == {
        "VessariScalarFunction", "DataConstraintManager2D", "DataConstraintManager3D",
        "RegularGridScalarFunctionComputerType", *ENUMERATORS}


def test_built_for_this_interpreter():
    # The entry refuses any other minor version; this interpreter was accepted.
    built_for = vsf.__file__.rsplit("cpython-", 1)[1].split("-")[0]
    assert built_for == f"{sys.version_info.major}{sys.version_info.minor}"


def test_initialize_returns_none_and_can_be_repeated():
    assert vsf.VessariScalarFunction.initialize() is None
    assert vsf.VessariScalarFunction.initialize() is None


def test_initialize_docstring_and_only_attribute():
    cls = vsf.VessariScalarFunction
    assert cls.initialize.__doc__ == "initialize() -> None\n"
    assert cls.__doc__ is None
    # Besides the type's own slots (the __init__ that refuses construction).
    added = {name for name, value in vars(cls).items()
             if name not in ("__doc__", "__module__")
             and type(value).__name__ != "wrapper_descriptor"}
    assert added == {"initialize"}


def test_import_does_not_initialise_the_library(tmp_path):
    # The point-set writers are registered by the library's initialisation
    # only, so saving shows whether it ran.
    filename = str(tmp_path / "constraints.csv")
    result = run_python(rf"""
import quenmar_py
import vessari_py_scalar_function as vsf
m = vsf.DataConstraintManager2D()
m.add_value_constraint(quenmar_py.Point2D([0.0, 1.0]), 2.0, 3.0)
try:
    m.save_value_constraint_manager({filename!r})
except RuntimeError as e:
    print(e)
vsf.VessariScalarFunction.initialize()
m.save_value_constraint_manager({filename!r})
print("saved")
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        f"Cannot save ValueConstraintManager in file: {filename}: [Factory::create] Factory does "
        'not contain the requested key "csv": no 2D point set writer for that extension of '
        f'file "{filename}" (known: none; VessariScalarFunction::initialize() registers them '
        "and must run before a save)", "saved"]


def test_library_class_has_no_constructor():
    with pytest.raises(TypeError) as error:
        vsf.VessariScalarFunction()
    assert str(error.value) == (
        "vessari_py_scalar_function.VessariScalarFunction: No constructor defined!")


@pytest.mark.parametrize("args, kwargs", [((0,), {}), ((), {"force": True}),
                                          (("a", None), {"x": 1})],
                         ids=["positional", "keyword", "both"])
def test_initialize_takes_no_argument(args, kwargs):
    with pytest.raises(TypeError) as error:
        vsf.VessariScalarFunction.initialize(*args, **kwargs)
    assert str(error.value) == incompatible_arguments("initialize", ["() -> None"], args, kwargs)


def test_classes_have_no_instance_dictionary():
    manager = vsf.DataConstraintManager2D()
    with pytest.raises(AttributeError):
        manager.extra = 1


def test_without_platform_module_points_print_as_library_types():
    # Without the platform module no point type is registered: signatures print
    # the library type as the library writes it (not pybind11's demangled
    # "orvel::Point<2u>"), and every point argument is refused.
    result = run_python(r"""
import vessari_py_scalar_function as vsf
m = vsf.DataConstraintManager2D()
print(vsf.DataConstraintManager2D.value_constraint_point.__doc__.splitlines()[0])
try:
    m.add_value_constraint((0.0, 0.0), 1.0, 1.0)
except TypeError as e:
    print("refused:", str(e).splitlines()[1])
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "value_constraint_point(self: vessari_py_scalar_function.DataConstraintManager2D,"
        " arg0: int) -> orvel::Point<2>",
        "refused:     1. (self: vessari_py_scalar_function.DataConstraintManager2D,"
        " arg0: orvel::Point<2>, arg1: float, arg2: float) -> int",
    ]


@pytest.mark.skipif(importlib.util.find_spec("orvel_py_test_duplicate_registration") is None,
                    reason="fixture module built only with ORVEL_BUILD_TESTS=ON")
def test_duplicate_registration_fails_the_import():
    # Another module has registered DataConstraintManager<2> globally: the
    # import stops there, and what was registered before stays registered.
    result = run_python(r"""
import orvel_py_test_duplicate_registration
for attempt in range(2):
    try:
        import vessari_py_scalar_function
    except ImportError as e:
        print(e)
""")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        'generic_type: type "DataConstraintManager2D" is already registered!',
        'generic_type: type "VessariScalarFunction" is already registered!',
    ]
