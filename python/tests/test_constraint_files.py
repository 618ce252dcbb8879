"""Saving and loading value constraints as point-set files."""
import csv
import os
import xml.etree.ElementTree as ElementTree

import pytest

import vessari_py_scalar_function as vsf
from conftest import DIMENSIONS, coordinates, make_point, run_python, run_unprivileged

EXTENSIONS = ["vtp", "csv"]
# Values and weights that survive only an exact round trip.
VALUES = [0.1, 1.0 / 3.0, -2.5e-7, 12345.678901234567]
WEIGHTS = [1.0, 0.0, 2.0 / 3.0, 1e10]
NAME_KINDS = [pytest.param(str, id="str"),
              pytest.param(lambda name: name.encode(), id="bytes"),
              pytest.param(lambda name: bytearray(name.encode()), id="bytearray")]


@pytest.fixture(scope="module", autouse=True)
def initialized():
    # The point-set writers are registered by the library's initialisation.
    vsf.VessariScalarFunction.initialize()


def filled(manager_class, point_class, dimension):
    manager = manager_class()
    for seed, (value, weight) in enumerate(zip(VALUES, WEIGHTS)):
        point = make_point(point_class, dimension, seed / 7.0 - 1e-3)
        manager.add_value_constraint(point, value, weight)
    return manager


def state(manager, dimension):
    return [(coordinates(manager.value_constraint_point(i), dimension),
             manager.value_constraint_value(i), manager.value_constraint_weight(i))
            for i in range(manager.nb_value_constraints())]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("extension", EXTENSIONS)
@pytest.mark.parametrize("name_kind", NAME_KINDS)
def test_round_trip_is_exact(tmp_path, manager_class, point_class, dimension, extension,
                             name_kind):
    saved = filled(manager_class, point_class, dimension)
    filename = str(tmp_path / f"constraints.{extension}")
    assert saved.save_value_constraint_manager(name_kind(filename)) is None
    loaded = manager_class()
    assert loaded.load_value_constraints(name_kind(filename)) is None
    assert state(loaded, dimension) == state(saved, dimension)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("extension", EXTENSIONS)
def test_load_replaces_previous_constraints(tmp_path, manager_class, point_class, dimension,
                                            extension):
    filename = str(tmp_path / f"one.{extension}")
    single = manager_class()
    single.add_value_constraint(make_point(point_class, dimension, 3), 4.0, 5.0)
    single.save_value_constraint_manager(filename)
    manager = filled(manager_class, point_class, dimension)
    manager.load_value_constraints(filename)
    assert state(manager, dimension) == state(single, dimension)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_csv_file_holds_points_values_and_weights(tmp_path, manager_class, point_class,
                                                  dimension):
    manager = filled(manager_class, point_class, dimension)
    filename = tmp_path / "constraints.csv"
    manager.save_value_constraint_manager(str(filename))
    with open(filename, newline="") as file:
        rows = list(csv.DictReader(file))
    axes = ["x", "y", "z"][:dimension]
    assert sorted(rows[0]) == sorted(axes + ["value", "weight"])
    assert [([float(row[a]) for a in axes], float(row["value"]), float(row["weight"]))
            for row in rows] == state(manager, dimension)


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_vtp_file_holds_points_values_and_weights(tmp_path, manager_class, point_class,
                                                  dimension):
    manager = filled(manager_class, point_class, dimension)
    filename = tmp_path / "constraints.vtp"
    manager.save_value_constraint_manager(str(filename))
    piece = ElementTree.parse(filename).getroot().find("PolyData/Piece")
    assert int(piece.get("NumberOfPoints")) == len(VALUES)
    arrays = {array.get("Name"): [float(v) for v in array.text.split()]
              for array in piece.find("PointData")}
    assert arrays == {"value": VALUES, "weight": WEIGHTS}
    flat = [float(v) for v in piece.find("Points/DataArray").text.split()]
    points = [flat[3 * i:3 * i + dimension] for i in range(len(VALUES))]
    assert points == [c for c, _, _ in state(manager, dimension)]


NO_WRITER = ('[Factory::create] Factory does not contain the requested key "{extension}": no '
             '{dimension}D point set writer for that extension of file "{file}" (known: csv, '
             'vtp; VessariScalarFunction::initialize() registers them and must run before a '
             'save)')


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("name, cause", [
    ("constraints.unknown", NO_WRITER.replace("{extension}", "unknown")),
    ("constraints", NO_WRITER.replace("{extension}", "")),
    ("no_such_dir/c.csv",
     '[CsvPointSetOutput::write] Cannot write file "{file}": No such file or directory'),
    ("folder.vtp", '[VtpPointSetOutput::write] Cannot write file "{file}": it is a directory, '
                   'not a regular file'),
], ids=["no-writer", "no-extension", "no-folder", "folder"])
def test_failed_save_names_the_file_and_the_cause(tmp_path, manager_class, point_class,
                                                  dimension, name, cause):
    (tmp_path / "folder.vtp").mkdir()
    manager = filled(manager_class, point_class, dimension)
    before = state(manager, dimension)
    filename = str(tmp_path / name)
    with pytest.raises(RuntimeError) as error:
        manager.save_value_constraint_manager(filename)
    assert str(error.value) == (f"Cannot save ValueConstraintManager in file: {filename}: "
                                + cause.format(file=filename, dimension=dimension))
    assert state(manager, dimension) == before


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("name, message", [
    ("missing.csv", '[CsvPointSetInput::read] Cannot open file "{file}": No such file or '
                    'directory'),
    ("folder.csv", '[CsvPointSetInput::read] Cannot read file "{file}": it is a directory, not '
                   'a regular file'),
    ("fifo.csv", '[CsvPointSetInput::read] Cannot read file "{file}": it is a named pipe, not a '
                 'regular file'),
    ("zero.vtp", '[VtpPointSetInput::read] Cannot read file "{file}": it is a character device, '
                 'not a regular file'),
    ("no_reader.unknown", '[load_point_set] No {dimension}D point set reader for the extension '
                          '"unknown" of file "{file}" (known: csv, vtp)'),
], ids=["missing", "folder", "named-pipe", "link-to-dev-zero", "no-reader"])
def test_failed_load_names_the_file_and_the_reason(tmp_path, manager_class, point_class,
                                                   dimension, name, message):
    # A device would be read until memory runs out, a named pipe waited on.
    (tmp_path / "folder.csv").mkdir()
    os.mkfifo(tmp_path / "fifo.csv")
    (tmp_path / "zero.vtp").symlink_to("/dev/zero")
    manager = filled(manager_class, point_class, dimension)
    before = state(manager, dimension)
    filename = str(tmp_path / name)
    with pytest.raises(RuntimeError) as error:
        manager.load_value_constraints(filename)
    assert str(error.value) == message.format(file=filename, dimension=dimension)
    assert state(manager, dimension) == before


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_permission_denied_is_named(shared_path, manager_class, point_class, dimension):
    # Replacing needs only the folder writable: the file's own permission
    # still decides, as for a write in place.
    content = "x,y,value,weight\n9,9,9,9\n"
    read_only = shared_path / "read_only.csv"
    read_only.write_text(content)
    read_only.chmod(0o444)
    unreadable = shared_path / "unreadable.csv"
    unreadable.write_text(content)
    unreadable.chmod(0)
    manager = filled(manager_class, point_class, dimension)
    before = state(manager, dimension)

    def failures():
        messages = []
        for call, name in [(manager.save_value_constraint_manager, read_only),
                           (manager.load_value_constraints, unreadable)]:
            with pytest.raises(RuntimeError) as error:
                call(str(name))
            messages.append(str(error.value))
        return messages, state(manager, dimension)

    assert run_unprivileged(failures) == ([
        f"Cannot save ValueConstraintManager in file: {read_only}: [CsvPointSetOutput::write] "
        f'Cannot write file "{read_only}": Permission denied',
        f'[CsvPointSetInput::read] Cannot open file "{unreadable}": Permission denied'], before)
    assert read_only.read_text() == content
    assert sorted(p.name for p in shared_path.iterdir()) == ["read_only.csv", "unreadable.csv"]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("length", [242, 243, 255, 256])
def test_every_name_the_system_accepts_saves(tmp_path, manager_class, point_class, dimension,
                                             length):
    # The temporary file beside it takes 13 bytes more; 255 is the file
    # system's limit.
    filename = tmp_path / ("n" * (length - 4) + ".csv")
    manager = filled(manager_class, point_class, dimension)
    if length > 255:
        with pytest.raises(RuntimeError) as error:
            manager.save_value_constraint_manager(str(filename))
        assert str(error.value) == (
            f"Cannot save ValueConstraintManager in file: {filename}: "
            f'[CsvPointSetOutput::write] Cannot write file "{filename}": File name too long')
        assert list(tmp_path.iterdir()) == []
        return
    manager.save_value_constraint_manager(str(filename))
    loaded = manager_class()
    loaded.load_value_constraints(str(filename))
    assert state(loaded, dimension) == state(manager, dimension)
    assert list(tmp_path.iterdir()) == [filename]


# CSV files written by hand: the header decides which attributes exist.
MISSING_ATTRIBUTE = [
    pytest.param(["value"], "weight", id="no-weight"),
    pytest.param(["weight"], "value", id="no-value"),
    pytest.param(["other"], "value", id="neither"),
    pytest.param([], "value", id="points-only"),
]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("attributes, missing", MISSING_ATTRIBUTE)
def test_load_without_attribute_raises_and_keeps_constraints(
        tmp_path, manager_class, point_class, dimension, attributes, missing):
    columns = ["x", "y", "z"][:dimension] + attributes
    filename = tmp_path / "partial.csv"
    filename.write_text(",".join(columns) + "\n" + ",".join(["1"] * len(columns)) + "\n")
    manager = filled(manager_class, point_class, dimension)
    before = state(manager, dimension)
    with pytest.raises(RuntimeError) as error:
        manager.load_value_constraints(str(filename))
    assert str(error.value) == ("[DataConstraintManager] Cannot load ConstraintValueManager: "
                                f"PointSet has no attribute '{missing}'. File: \"{filename}\"")
    assert state(manager, dimension) == before


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("name, content", [
    ("missing.csv", None), ("broken.csv", "x,y,z,value,weight\n1,2\n"),
    ("broken.vtp", "<VTKFile"), ("no_reader.unknown", "")],
    ids=["missing", "bad-csv", "bad-vtp", "no-reader"])
def test_unreadable_file_raises_and_keeps_constraints(tmp_path, manager_class, point_class,
                                                      dimension, name, content):
    filename = tmp_path / name
    if content is not None:
        filename.write_text(content)
    manager = filled(manager_class, point_class, dimension)
    before = state(manager, dimension)
    with pytest.raises(RuntimeError):
        manager.load_value_constraints(str(filename))
    assert state(manager, dimension) == before


def test_point_cannot_be_returned_without_platform_module(tmp_path):
    filename = tmp_path / "one.csv"
    filename.write_text("x,y,value,weight\n1,2,3,4\n")
    result = run_python(rf"""
import vessari_py_scalar_function as vsf
m = vsf.DataConstraintManager2D()
m.load_value_constraints({str(filename)!r})
print(m.nb_value_constraints(), m.value_constraint_value(0), m.value_constraint_weight(0))
try:
    m.value_constraint_point(0)
except TypeError as e:
    print(repr(str(e)))
    print(type(e.__cause__).__name__, repr(str(e.__cause__)))
""")
    assert result.returncode == 0, result.stderr
    signature = ("(self: vessari_py_scalar_function.DataConstraintManager2D, arg0: int)"
                 " -> orvel::Point<2>")
    assert result.stdout.splitlines() == [
        "1 3.0 4.0",
        repr("Unable to convert function return value to a Python type! "
             f"The signature was\n\t{signature}"),
        "TypeError " + repr("Unregistered type : orvel::Point<2>"),
    ]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
def test_name_with_nul_byte_is_refused(tmp_path, manager_class, point_class, dimension):
    # The system would read "precious.txt\0.csv" as "precious.txt".
    precious = tmp_path / "precious.txt"
    precious.write_bytes(b"not to be overwritten\n")
    manager = filled(manager_class, point_class, dimension)
    with pytest.raises(RuntimeError) as error:
        manager.save_value_constraint_manager(str(precious) + "\0.csv")
    refusal = ("holds a NUL byte, which no file name can hold: the system would read only the "
               "part before it")
    assert str(error.value) == (
        f"Cannot save ValueConstraintManager in file: {precious}\\x00.csv: "
        f'[CsvPointSetOutput::write] The file name "{precious}\\x00.csv" {refusal}')
    assert precious.read_bytes() == b"not to be overwritten\n"
    assert list(tmp_path.iterdir()) == [precious]

    good = tmp_path / "good.csv"
    manager.save_value_constraint_manager(str(good))
    loaded = manager_class()
    with pytest.raises(RuntimeError) as error:
        loaded.load_value_constraints(str(good) + "\0.csv")
    assert str(error.value) == f'[CsvPointSetInput::read] The file name "{good}\\x00.csv" {refusal}'
    assert loaded.nb_value_constraints() == 0


# Bytes that would cut a message short, reach the terminal or make it invalid
# UTF-8 (which Python cannot show): quoted as \xNN, valid UTF-8 kept.
HOSTILE_NAMES = [
    pytest.param(b"\x1b[2J\x07", "\\x1B[2J\\x07", id="escape-sequence"),
    pytest.param(b"\xff\xfe", "\\xFF\\xFE", id="invalid-utf8"),
    pytest.param(b"\xc2\x9b31m", "\\xC2\\x9B31m", id="c1-control"),
    pytest.param("caf\u00e9".encode(), "caf\u00e9", id="valid-utf8"),
]


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("hostile, printable", HOSTILE_NAMES)
def test_messages_quote_hostile_names(tmp_path, manager_class, point_class, dimension, hostile,
                                      printable):
    manager = filled(manager_class, point_class, dimension)
    directory = str(tmp_path).encode()
    with pytest.raises(RuntimeError) as error:
        manager.save_value_constraint_manager(directory + b"/" + hostile + b"/c.csv")
    assert str(error.value) == (
        f"Cannot save ValueConstraintManager in file: {tmp_path}/{printable}/c.csv: "
        f'[CsvPointSetOutput::write] Cannot write file "{tmp_path}/{printable}/c.csv": '
        "No such file or directory")
    with pytest.raises(RuntimeError) as error:
        manager.load_value_constraints(directory + b"/" + hostile + b".vtp")
    assert str(error.value) == (
        f'[VtpPointSetInput::read] Cannot open file "{tmp_path}/{printable}.vtp": '
        "No such file or directory")


@pytest.mark.parametrize("manager_class, point_class, dimension", DIMENSIONS)
@pytest.mark.parametrize("hostile, printable", HOSTILE_NAMES)
def test_messages_quote_hostile_content(tmp_path, manager_class, point_class, dimension,
                                        hostile, printable):
    filename = tmp_path / "hostile.csv"
    filename.write_bytes(b"x," + hostile + b",z\n1,2,3\n")
    manager = filled(manager_class, point_class, dimension)
    with pytest.raises(RuntimeError) as error:
        manager.load_value_constraints(str(filename))
    assert str(error.value) == (
        f'[CsvPointSetInput::read] File "{filename}", line 1: column 2 is "{printable}", '
        '"y" expected')
