"""RegularGridScalarFunctionComputerType."""
import copy
import pickle

import pytest

import vessari_py_scalar_function as vsf
from conftest import incompatible_arguments

Type = vsf.RegularGridScalarFunctionComputerType
ENTRIES = [
    ("FDM_laplacian_minimization", 0),
    ("FDM_hessian_minimization", 1),
    ("FDM_curvature_minimization", 2),
    ("FDM_boundaryfree_laplacian_minimization", 3),
    ("FDM_boundaryfree_hessian_minimization", 4),
    ("FDM_boundaryfree_curvature_minimization", 5),
]
ENTRY_PARAMS = [pytest.param(name, value, id=name) for name, value in ENTRIES]


@pytest.mark.parametrize("name, value", ENTRY_PARAMS)
def test_entry_values_and_texts(name, value):
    entry = getattr(Type, name)
    assert (int(entry), entry.value, entry.__index__(), hash(entry)) == (value,) * 4
    assert entry.name == name
    assert str(entry) == f"RegularGridScalarFunctionComputerType.{name}"
    assert repr(entry) == f"<RegularGridScalarFunctionComputerType.{name}: {value}>"
    assert [10, 11, 12, 13, 14, 15][entry] == 10 + value


@pytest.mark.parametrize("name, value", ENTRY_PARAMS)
def test_entries_are_exported_to_the_module(name, value):
    assert getattr(vsf, name) is getattr(Type, name)


def test_members_in_table_order():
    assert list(Type.__members__) == [name for name, _ in ENTRIES]
    assert all(Type.__members__[name] is getattr(Type, name) for name, _ in ENTRIES)
    assert Type.__members__ is not Type.__members__


def test_docstring_lists_members():
    assert Type.__doc__ == "Members:" + "".join(f"\n\n  {name}" for name, _ in ENTRIES)


@pytest.mark.parametrize("name, value", ENTRY_PARAMS)
def test_constructed_value_equals_entry(name, value):
    made = Type(value)
    assert made is not getattr(Type, name)
    assert made == getattr(Type, name) and not made != getattr(Type, name)
    assert made.name == name


def test_unknown_value_is_accepted_with_unknown_name():
    unknown = Type(7)
    assert (unknown.name, int(unknown)) == ("???", 7)
    assert repr(unknown) == "<RegularGridScalarFunctionComputerType.???: 7>"
    assert str(unknown) == "RegularGridScalarFunctionComputerType.???"
    assert Type(-2**31).value == -2**31 and Type(2**31 - 1).value == 2**31 - 1


@pytest.mark.parametrize("other", [0, 0.0, "FDM_laplacian_minimization", None],
                         ids=["int", "float", "str", "None"])
def test_comparison_is_strict(other):
    entry = Type.FDM_laplacian_minimization
    assert not entry == other
    assert entry != other


def test_entries_differ_from_each_other():
    assert Type.FDM_laplacian_minimization != Type.FDM_hessian_minimization
    assert len({*Type.__members__.values()}) == len(ENTRIES)


@pytest.mark.parametrize("argument", [1.0, "1", 2**31, -2**31 - 1],
                         ids=["float", "str", "above-int32", "below-int32"])
def test_constructor_refuses_non_int32(argument):
    with pytest.raises(TypeError) as error:
        Type(argument)
    assert str(error.value) == incompatible_arguments(
        "__init__", ["vessari_py_scalar_function.RegularGridScalarFunctionComputerType("
                     "value: int)"], [argument], constructor=True)


@pytest.mark.parametrize("operation", [
    lambda a, b: a < b, lambda a, b: a >= b, lambda a, b: a + b, lambda a, b: a * 2,
], ids=["<", ">=", "+", "*"])
def test_no_ordering_or_arithmetic(operation):
    with pytest.raises(TypeError):
        operation(Type.FDM_hessian_minimization, Type.FDM_curvature_minimization)


@pytest.mark.parametrize("value", [value for _, value in ENTRIES] + [7])
def test_pickle_and_copy_keep_value_and_name(value):
    original = Type(value)
    for restored in (pickle.loads(pickle.dumps(original)), copy.copy(original),
                     copy.deepcopy(original)):
        assert type(restored) is Type
        assert restored == original
        assert restored.name == original.name


def test_value_is_read_only():
    with pytest.raises(AttributeError):
        Type.FDM_hessian_minimization.value = 3
