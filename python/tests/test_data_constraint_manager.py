"""DataConstraintManager2D and DataConstraintManager3D."""
import fractions
import gc
import pathlib

import numpy
import pytest

import quenmar_py
import vessari_py_scalar_function as vsf

from conftest import (DIMENSIONS, coordinates, full_name, incompatible_arguments,
                      make_point)

# Bindings in registration order: name, printed parameters after self (P is the
# point type), printed result.
BINDINGS = [
    ("__init__", [], "None"),
    ("load_value_constraints", ["str"], "None"),
    ("add_value_constraint", ["P", "float", "float"], "int"),
    ("remove_value_constraint", ["int"], "None"),
    ("change_value_constraint_value", ["int", "float"], "None"),
    ("change_value_constraint_weight", ["int", "float"], "None"),
    ("nb_value_constraints", [], "int"),
    ("value_constraints_mean_value", [], "float"),
    ("value_constraint_point", ["int"], "P"),
    ("value_constraint_value", ["int"], "float"),
    ("value_constraint_weight", ["int"], "float"),
    ("save_value_constraint_manager", ["str"], "None"),
]

# Methods taking an index, with the arguments that follow it.
INDEX_METHODS = [
    ("remove_value_constraint", ()),
    ("change_value_constraint_value", (5.0,)),
    ("change_value_constraint_weight", (5.0,)),
    ("value_constraint_point", ()),
    ("value_constraint_value", ()),
    ("value_constraint_weight", ()),
]


def signature(manager_class, point_class, name):
    parameters, result = next((p, r) for n, p, r in BINDINGS if n == name)
    printed = [f"self: {full_name(manager_class)}"] + [
        f"arg{i}: {full_name(point_class) if t == 'P' else t}" for i, t in enumerate(parameters)]
    result = full_name(point_class) if result == "P" else result
    return f"({', '.join(printed)}) -> {result}"


def filled(manager_class, point_class, dimension, values, weights=None):
    manager = manager_class()
    for seed, value in enumerate(values):
        weight = 1.0 if weights is None else weights[seed]
        manager.add_value_constraint(make_point(point_class, dimension, seed), value, weight)
    return manager


def state(manager, dimension):
    return [(coordinates(manager.value_constraint_point(i), dimension),
             manager.value_constraint_value(i), manager.value_constraint_weight(i))
            for i in range(manager.nb_value_constraints())]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_bindings_in_order_with_their_signatures(manager_class, point_class, dimension):
    names = [name for name, _, _ in BINDINGS]
    assert [name for name in vars(manager_class) if name in names] == names
    for name in names:
        assert getattr(manager_class, name).__doc__ == (
            f"{name}{signature(manager_class, point_class, name)}\n"), name
    assert manager_class.__doc__ is None


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_add_returns_successive_indices_and_stores_everything(manager_class, point_class,
                                                              dimension):
    manager = manager_class()
    assert manager.nb_value_constraints() == 0
    for index in range(3):
        point = make_point(point_class, dimension, index)
        assert manager.add_value_constraint(point, 10.0 + index, 0.5 * index) == index
        assert manager.nb_value_constraints() == index + 1
    assert state(manager, dimension) == [
        (coordinates(make_point(point_class, dimension, i), dimension), 10.0 + i, 0.5 * i)
        for i in range(3)]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_integer_value_and_weight_are_stored_as_floats(manager_class, point_class, dimension):
    manager = manager_class()
    manager.add_value_constraint(point_class(), 1, 2)
    value, weight = manager.value_constraint_value(0), manager.value_constraint_weight(0)
    assert (value, weight) == (1.0, 2.0)
    assert isinstance(value, float) and isinstance(weight, float)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_remove_shifts_later_constraints_down(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0, 3.0], [4.0, 5.0, 6.0])
    before = state(manager, dimension)
    manager.remove_value_constraint(0)
    assert state(manager, dimension) == before[1:]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_bool_index_is_an_int(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0, 3.0])
    before = state(manager, dimension)
    manager.remove_value_constraint(True)
    assert state(manager, dimension) == [before[0], before[2]]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_change_value_and_weight_touch_one_constraint(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0], [3.0, 4.0])
    manager.change_value_constraint_value(1, -8.5)
    manager.change_value_constraint_weight(0, 0.0)
    assert [(v, w) for _, v, w in state(manager, dimension)] == [(1.0, 0.0), (-8.5, 4.0)]
    assert manager.nb_value_constraints() == 2


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_mean_value_ignores_weights(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0, 6.0], [10.0, 0.0, 1.0])
    assert manager.value_constraints_mean_value() == 3.0


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_mean_value_of_empty_manager_raises_library_message(manager_class, point_class,
                                                            dimension):
    with pytest.raises(RuntimeError) as error:
        manager_class().value_constraints_mean_value()
    assert str(error.value) == ("Cannot compute mean value of the value constraints: "
                                "no value constraints are present.")


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("method, rest", INDEX_METHODS, ids=[m for m, _ in INDEX_METHODS])
@pytest.mark.parametrize("count, index", [(0, 0), (2, 2), (2, 2**32 - 1)],
                         ids=["empty", "at-count", "largest"])
def test_index_at_or_above_count_raises_index_error(manager_class, point_class, dimension,
                                                    method, rest, count, index):
    manager = filled(manager_class, point_class, dimension, [1.0] * count)
    before = state(manager, dimension)
    with pytest.raises(IndexError) as error:
        getattr(manager, method)(index, *rest)
    assert str(error.value) == (f"Value constraint index {index} is out of range: "
                                f"the manager holds {count} value constraints")
    assert state(manager, dimension) == before


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("index", [1.0, -1, 2**32, "0", None],
                         ids=["float", "negative", "too-large", "str", "None"])
def test_unconvertible_index_is_refused(manager_class, point_class, dimension, index):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0])
    with pytest.raises(TypeError) as error:
        manager.remove_value_constraint(index)
    assert str(error.value) == incompatible_arguments(
        "remove_value_constraint",
        [signature(manager_class, point_class, "remove_value_constraint")], [manager, index])
    assert manager.nb_value_constraints() == 2


# Refused calls of add_value_constraint: (positional, keywords) made from the
# right point type P, the point type of the other dimension O and the dimension.
REFUSED_ADDS = [
    pytest.param(lambda P, O, d: ((None, 1.0, 1.0), {}), id="None-point"),
    pytest.param(lambda P, O, d: ((P(), "1", 1.0), {}), id="str-value"),
    pytest.param(lambda P, O, d: ((P(), 1.0, 2**1100), {}), id="huge-weight"),
    pytest.param(lambda P, O, d: ((O(), 1.0, 1.0), {}), id="other-dimension"),
    pytest.param(lambda P, O, d: (((0.0,) * d, 1.0, 1.0), {}), id="tuple"),
    pytest.param(lambda P, O, d: ((P(), 1.0), {}), id="too-few"),
    pytest.param(lambda P, O, d: ((P(), 1.0, 1.0, 1.0), {}), id="too-many"),
    pytest.param(lambda P, O, d: ((), {"point": P(), "value": 1.0, "weight": 1.0}),
                 id="keywords"),
    pytest.param(lambda P, O, d: ((P(), 1.0), {"arg2": 1.0}), id="keyword-arg2"),
]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("make_arguments", REFUSED_ADDS)
def test_refused_add_leaves_manager_unchanged(manager_class, point_class, dimension,
                                              make_arguments):
    other_point_class = quenmar_py.Point3D if dimension == 2 else quenmar_py.Point2D
    args, kwargs = make_arguments(point_class, other_point_class, dimension)
    manager = manager_class()
    with pytest.raises(TypeError) as error:
        manager.add_value_constraint(*args, **kwargs)
    assert str(error.value) == incompatible_arguments(
        "add_value_constraint", [signature(manager_class, point_class, "add_value_constraint")],
        (manager,) + args, kwargs)
    assert manager.nb_value_constraints() == 0


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_constructor_takes_no_argument(manager_class, point_class, dimension):
    with pytest.raises(TypeError) as error:
        manager_class(5)
    assert str(error.value) == incompatible_arguments(
        "__init__", [f"{full_name(manager_class)}()"], [5], constructor=True)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_repeated_init_keeps_constraints(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0])
    assert manager.__init__() is None
    assert manager.nb_value_constraints() == 2


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_returned_point_is_an_independent_copy(manager_class, point_class, dimension):
    manager = filled(manager_class, point_class, dimension, [1.0])
    first = manager.value_constraint_point(0)
    second = manager.value_constraint_point(0)
    assert type(first) is point_class
    assert first is not second and first == second
    first.set_value(0, 99.0)
    assert manager.value_constraint_point(0) == second
    del manager
    gc.collect()
    assert second == make_point(point_class, dimension, 0)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_self_without_manager_is_refused(manager_class, point_class, dimension):
    for self in (None, manager_class.__new__(manager_class)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            manager_class.nb_value_constraints(self)


def test_dimensions_do_not_mix():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vsf.DataConstraintManager2D.nb_value_constraints(vsf.DataConstraintManager3D())


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("method", ["load_value_constraints", "save_value_constraint_manager"])
@pytest.mark.parametrize("name", [pathlib.Path("x.csv"), None, 3, "\ud800.csv"],
                         ids=["path", "None", "int", "lone-surrogate"])
def test_file_name_must_be_text_or_bytes(manager_class, point_class, dimension, method, name):
    manager = manager_class()
    with pytest.raises(TypeError) as error:
        getattr(manager, method)(name)
    assert str(error.value) == incompatible_arguments(
        method, [signature(manager_class, point_class, method)], [manager, name])


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("number, expected", [
    (fractions.Fraction(1, 4), 0.25), (numpy.float32(0.5), 0.5), (numpy.int64(-3), -3.0),
    (True, 1.0)], ids=["Fraction", "float32", "int64", "bool"])
def test_value_and_weight_take_any_float_convertible_number(manager_class, point_class,
                                                            dimension, number, expected):
    manager = manager_class()
    manager.add_value_constraint(point_class(), number, number)
    assert (manager.value_constraint_value(0), manager.value_constraint_weight(0)) == (
        expected, expected)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_index_takes_integer_like_numbers_but_no_float_subclass(manager_class, point_class,
                                                                dimension):
    manager = filled(manager_class, point_class, dimension, [1.0, 2.0])
    assert manager.value_constraint_value(numpy.int64(1)) == 2.0
    assert manager.value_constraint_value(numpy.uint32(0)) == 1.0
    with pytest.raises(TypeError, match="incompatible function arguments"):
        manager.value_constraint_value(numpy.float64(1.0))
