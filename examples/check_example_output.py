#!/usr/bin/python3
"""Runs an example program, then checks every VTK XML file it wrote.

Usage: check_example_output.py --output DIR [--expect a.vtu,b.vtp] -- PROGRAM ARGS...

Each file must parse as XML, be a VTKFile of the type its extension names,
and every ASCII DataArray must hold as many values as its piece announces
(points or cells times the components). Exits non-zero at the first fault.
"""

import argparse
import math
import pathlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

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
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command
    if not command:
        fail("no program to run")

    shutil.rmtree(arguments.output, ignore_errors=True)
    run = subprocess.run(command, check=False)
    if run.returncode != 0:
        fail(f"{command[0]} exited with status {run.returncode}")

    written = sorted(path for path in arguments.output.glob("*") if path.suffix in FILE_TYPES)
    names = {path.name for path in written}
    for name in filter(None, arguments.expect.split(",")):
        if name not in names:
            fail(f"{name} was not written in {arguments.output}")
    if not written:
        fail(f"no VTK file in {arguments.output}")
    for path in written:
        check_file(path)
    print(f"{len(written)} files checked: {', '.join(sorted(names))}")


if __name__ == "__main__":
    main()
