#!/usr/bin/python3
"""Runs an example program, then checks every VTK XML file it wrote.

Usage: check_example_output.py --output DIR [--expect a.vtu,b.vtp]
           [--arrays FILE:ARRAY,...]... [--stdout REGEX]... [--figure "NAME<=LIMIT"]...
           [--expect-failure TEXT] -- PROGRAM ARGS...

Each file must parse as XML, be a VTKFile of the type its extension names,
and every ASCII DataArray must hold as many values as its piece announces
(points or cells times the components); no UInt32 array may hold 4294967295
(the writers' "no value").
--arrays FILE:ARRAY,...  the PointData and CellData arrays of FILE are exactly
    these (none when the list is empty); once given, needed for every file. ARRAY is Section/Name, optionally
    followed by "<N" (every value an integer from 0 to N - 1) or "~1" (every
    tuple of unit length).
--stdout REGEX           the program prints a match of REGEX.
--figure "NAME<=LIMIT"   the program prints a line "NAME  value ..." whose
    first value is at most LIMIT.
--expect-failure TEXT    the program must fail with TEXT on its standard error,
    and leave the output directory as it found it: the checker puts an earlier
    run's file there first, which must stay unchanged and alone.
Exits non-zero at the first fault.
"""

import argparse
import math
import pathlib
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

NO_VALUE = "4294967295"
FILE_TYPES = {".vtu": "UnstructuredGrid", ".vtp": "PolyData", ".vti": "ImageData"}
POLY_DATA_CELLS = ("Verts", "Lines", "Strips", "Polys")


def fail(message):
    print(f"check_example_output: {message}", file=sys.stderr)
    sys.exit(1)


def array_values(array):
    return (array.text or "").split()


def check_array(path, array, count):
    if array.get("format", "ascii") != "ascii":
        return
    components = int(array.get("NumberOfComponents", "1"))
    values = array_values(array)
    if len(values) != count * components:
        fail(f"{path}: array \"{array.get('Name')}\" holds {len(values)} values, "
             f"expected {count} x {components}")
    if array.get("type", "").startswith("Float"):
        for value in values:
            if not math.isfinite(float(value)):
                fail(f"{path}: array \"{array.get('Name')}\" holds {value}")
    if array.get("type") == "UInt32" and NO_VALUE in values:
        fail(f"{path}: array \"{array.get('Name')}\" holds {NO_VALUE} (no value)")


def check_array_rule(path, array, rule):
    name = array.get("Name")
    values = [float(value) for value in array_values(array)]
    if rule.startswith("<"):
        limit = int(rule[1:])
        for value in values:
            if value != int(value) or not 0 <= value < limit:
                fail(f"{path}: array \"{name}\" holds {value}, expected 0 to {limit - 1}")
    elif rule == "~1":
        components = int(array.get("NumberOfComponents", "1"))
        for start in range(0, len(values), components):
            length = math.sqrt(sum(value * value for value in values[start:start + components]))
            if abs(length - 1) > 1e-6:
                fail(f"{path}: array \"{name}\" holds a tuple of length {length}")


def check_arrays(path, expected):
    """expected: {"Section/Name": rule or ""}, the file's complete set."""
    root = ElementTree.parse(path).getroot()
    found = {}
    for section in ("PointData", "CellData"):
        for array in root.iter(section):
            for data in array.findall("DataArray"):
                found[f"{section}/{data.get('Name')}"] = data
    if set(found) != set(expected):
        fail(f"{path}: arrays {sorted(found)}, expected {sorted(expected)}")
    for key, rule in expected.items():
        check_array_rule(path, found[key], rule)


def parse_arrays(descriptions):
    """{file name: {"Section/Name": rule}} from FILE:ARRAY,... texts."""
    result = {}
    for description in descriptions:
        name, _, arrays = description.partition(":")
        result[name] = {}
        for array in filter(None, arrays.split(",")):
            key, rule = array, ""
            for mark in ("<", "~"):
                if mark in array:
                    key, rule = array.split(mark, 1)[0], mark + array.split(mark, 1)[1]
            result[name][key] = rule
    return result


def check_figure(output, figure):
    name, _, limit = figure.partition("<=")
    for line in output.splitlines():
        if line.strip().startswith(name):
            value = float(line.strip()[len(name):].split()[0])
            if not value <= float(limit):
                fail(f"\"{name}\" is {value}, above {limit}")
            return
    fail(f"the program printed no \"{name}\"")


def check_failed_run(arguments, command):
    """The program fails, and the output directory keeps only the earlier run."""
    shutil.rmtree(arguments.output, ignore_errors=True)
    arguments.output.mkdir(parents=True)
    earlier = arguments.output / "earlier_run.vtu"
    earlier.write_text("earlier run\n")
    run = subprocess.run(command, check=False, capture_output=True, text=True)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode == 0:
        fail(f"{command[0]} succeeded, expected a failure")
    if arguments.expect_failure not in run.stderr:
        fail(f"{command[0]} did not print {arguments.expect_failure!r}")
    left = sorted(path.name for path in arguments.output.iterdir())
    if left != [earlier.name] or earlier.read_text() != "earlier run\n":
        fail(f"{arguments.output} holds {left} after a failed run")
    print(f"failed as expected; {arguments.output} unchanged")


def image_point_count(piece):
    extent = [int(value) for value in piece.get("Extent").split()]
    count = 1
    for axis in range(3):
        count *= extent[2 * axis + 1] - extent[2 * axis] + 1
    return count


def check_file(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        fail(f"{path}: not well-formed XML: {error}")
    expected = FILE_TYPES[path.suffix]
    if root.tag != "VTKFile" or root.get("type") != expected:
        fail(f"{path}: expected a VTKFile of type {expected}")
    dataset = root.find(expected)
    if dataset is None:
        fail(f"{path}: no {expected} element")
    pieces = dataset.findall("Piece")
    if not pieces:
        fail(f"{path}: no Piece")
    for piece in pieces:
        if expected == "ImageData":
            nb_points, nb_cells = image_point_count(piece), None
        else:
            nb_points = int(piece.get("NumberOfPoints"))
            if expected == "UnstructuredGrid":
                nb_cells = int(piece.get("NumberOfCells"))
            else:
                nb_cells = sum(int(piece.get(f"NumberOf{kind}", "0")) for kind in POLY_DATA_CELLS)
            points = piece.find("Points/DataArray")
            if points is None:
                fail(f"{path}: no Points array")
            check_array(path, points, nb_points)
        for array in piece.findall("PointData/DataArray"):
            check_array(path, array, nb_points)
        if nb_cells is not None:
            for array in piece.findall("CellData/DataArray"):
                check_array(path, array, nb_cells)
        if expected == "UnstructuredGrid":
            cells = {array.get("Name"): array for array in piece.findall("Cells/DataArray")}
            for name in ("connectivity", "offsets", "types"):
                if name not in cells:
                    fail(f"{path}: no Cells array \"{name}\"")
            check_array(path, cells["offsets"], nb_cells)
            check_array(path, cells["types"], nb_cells)
            offsets = [int(value) for value in array_values(cells["offsets"])]
            connectivity = [int(value) for value in array_values(cells["connectivity"])]
            if offsets and offsets[-1] != len(connectivity):
                fail(f"{path}: the last offset is not the connectivity length")
            if any(not 0 <= vertex < nb_points for vertex in connectivity):
                fail(f"{path}: a cell vertex is out of range")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("--expect", default="")
    parser.add_argument("--arrays", action="append", default=[])
    parser.add_argument("--stdout", action="append", default=[])
    parser.add_argument("--figure", action="append", default=[])
    parser.add_argument("--expect-failure")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    if not command:
        fail("no program to run")

    if arguments.expect_failure is not None:
        check_failed_run(arguments, command)
        return

    shutil.rmtree(arguments.output, ignore_errors=True)
    run = subprocess.run(command, check=False, stdout=subprocess.PIPE, text=True)
    sys.stdout.write(run.stdout)
    if run.returncode != 0:
        fail(f"{command[0]} exited with status {run.returncode}")
    for pattern in arguments.stdout:
        if not re.search(pattern, run.stdout):
            fail(f"{command[0]} printed no match of {pattern!r}")
    for figure in arguments.figure:
        check_figure(run.stdout, figure)

    written = sorted(path for path in arguments.output.glob("*") if path.suffix in FILE_TYPES)
    names = {path.name for path in written}
    for name in filter(None, arguments.expect.split(",")):
        if name not in names:
            fail(f"{name} was not written in {arguments.output}")
    if not written:
        fail(f"no VTK file in {arguments.output}")
    for path in written:
        check_file(path)
    expected_arrays = parse_arrays(arguments.arrays)
    if expected_arrays and set(expected_arrays) != names:
        fail(f"arrays given for {sorted(expected_arrays)}, files written {sorted(names)}")
    for name, arrays in expected_arrays.items():
        if name not in names:
            fail(f"{name} was not written in {arguments.output}")
        check_arrays(arguments.output / name, arrays)
    print(f"{len(written)} files checked: {', '.join(sorted(names))}")


if __name__ == "__main__":
    main()
