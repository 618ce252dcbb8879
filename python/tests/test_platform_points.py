"""Point2D and Point3D of the platform module."""
import numpy as np
import pytest

import quenmar_py

POINTS = [
    pytest.param(quenmar_py.Point2D, 2, id="2D"),
    pytest.param(quenmar_py.Point3D, 3, id="3D"),
]


@pytest.mark.parametrize("point_class, dimension", POINTS)
@pytest.mark.parametrize("make", [list, tuple], ids=["list", "tuple"])
def test_construct_from_coordinates_and_read_back(point_class, dimension, make):
    values = [1.5 * (axis + 1) - 4 for axis in range(dimension)]
    point = point_class(make(values))
    assert [point.value(axis) for axis in range(dimension)] == values


@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_default_is_origin(point_class, dimension):
    assert point_class() == point_class([0.0] * dimension)


@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_integers_are_taken_as_floats(point_class, dimension):
    point = point_class(list(range(1, dimension + 1)))
    assert all(isinstance(point.value(axis), float) for axis in range(dimension))
    assert point.value(dimension - 1) == dimension


@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_set_value_changes_one_axis(point_class, dimension):
    point = point_class([1.0] * dimension)
    point.set_value(dimension - 1, -7.5)
    assert [point.value(axis) for axis in range(dimension)] == [1.0] * (dimension - 1) + [-7.5]


@pytest.mark.parametrize("point_class, dimension", POINTS)
@pytest.mark.parametrize("operation", ["value", "set_value"])
def test_axis_out_of_range_raises_index_error(point_class, dimension, operation):
    point = point_class()
    extra = (1.0,) if operation == "set_value" else ()
    with pytest.raises(IndexError) as error:
        getattr(point, operation)(dimension, *extra)
    assert str(error.value) == (
        f"[Point{dimension}D] Axis {dimension} is out of range: a point of dimension "
        f"{dimension} has axes 0 to {dimension - 1}")


@pytest.mark.parametrize("point_class, count", [
    (quenmar_py.Point2D, 1), (quenmar_py.Point2D, 3), (quenmar_py.Point3D, 0),
    (quenmar_py.Point3D, 2), (quenmar_py.Point3D, 4)])
def test_wrong_number_of_coordinates_is_refused(point_class, count):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        point_class([1.0] * count)


@pytest.mark.parametrize("point_class, dimension", POINTS)
@pytest.mark.parametrize("bad", ["ab", None, 3.0, ["x", "y", "z"]],
                         ids=["str", "None", "float", "strings"])
def test_non_coordinates_are_refused(point_class, dimension, bad):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        point_class(bad)


@pytest.mark.parametrize("point_class, dimension, text, representation", [
    pytest.param(quenmar_py.Point2D, 2, "1 -2.5", "Point2D([1.0, -2.5])", id="2D"),
    pytest.param(quenmar_py.Point3D, 3, "1 -2.5 0.125", "Point3D([1.0, -2.5, 0.125])", id="3D"),
])
def test_printing(point_class, dimension, text, representation):
    point = point_class([1.0, -2.5, 0.125][:dimension])
    assert point.string() == text
    assert str(point) == text
    assert repr(point) == representation


def test_repr_is_exact():
    point = quenmar_py.Point2D([0.1, 1e-300])
    assert repr(point) == "Point2D([0.1, 1e-300])"


@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_comparison_is_exact_and_by_value(point_class, dimension):
    values = [0.1 * (axis + 1) for axis in range(dimension)]
    point = point_class(values)
    same = point_class(values)
    moved = point_class(values[:-1] + [values[-1] + 1e-12])
    assert point is not same
    assert point == same and not point != same
    assert point != moved and not point == moved


def test_points_of_other_types_are_unequal():
    assert quenmar_py.Point2D() != quenmar_py.Point3D()
    assert quenmar_py.Point2D() != (0.0, 0.0)



@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_point_is_a_sequence_of_its_coordinates(point_class, dimension):
    values = [1.5, -2.0, 0.25][:dimension]
    point = point_class(values)
    assert len(point) == dimension
    assert [point[axis] for axis in range(dimension)] == values
    assert point[-1] == values[-1] and point[-dimension] == values[0]
    assert list(point) == values and tuple(point) == tuple(values)
    assert point_class(list(point)) == point


@pytest.mark.parametrize("point_class, dimension", POINTS)
@pytest.mark.parametrize("offset", [0, 1], ids=["past-end", "before-start"])
def test_sequence_index_out_of_range_raises_index_error(point_class, dimension, offset):
    index = dimension if offset == 0 else -dimension - 1
    with pytest.raises(IndexError) as error:
        point_class()[index]  # pylint: disable=expression-not-assigned
    assert str(error.value) == (
        f"[Point{dimension}D] Index {index} is out of range: a point of dimension "
        f"{dimension} has indices {-dimension} to {dimension - 1}")


@pytest.mark.parametrize("point_class, dimension", POINTS)
def test_point_converts_to_a_numpy_array_copy(point_class, dimension):
    values = [0.1, 2.0, -3.5][:dimension]
    point = point_class(values)
    array = np.asarray(point)
    assert array.dtype == np.float64 and array.shape == (dimension,)
    np.testing.assert_array_equal(array, values)
    array[0] = 9.0
    assert point[0] == values[0]
    assert np.asarray(point, dtype=np.float32).dtype == np.float32
    stacked = np.array([point, point_class()])
    assert stacked.shape == (2, dimension)
