"""Shared helpers for the module tests.

The platform module is imported first, as a script would: the system's modules
convert points through the types it registers.
"""
import os
import pathlib
import pickle
import subprocess
import sys
import tempfile
import traceback

import pytest

import quenmar_py  # noqa: F401  (registers Point2D and Point3D)
import vessari_py_scalar_function as vsf

MANAGER_MODULE = "vessari_py_scalar_function"

# (manager class, point class, dimension) for every bound dimension.
DIMENSIONS = [
    pytest.param(vsf.DataConstraintManager2D, quenmar_py.Point2D, 2, id="2D"),
    pytest.param(vsf.DataConstraintManager3D, quenmar_py.Point3D, 3, id="3D"),
]


def full_name(cls):
    return f"{cls.__module__}.{cls.__qualname__}"


def make_point(point_class, dimension, seed):
    """A point whose coordinates differ per axis and per seed."""
    return point_class([seed + 0.25 * axis for axis in range(dimension)])


def coordinates(point, dimension):
    return [point.value(axis) for axis in range(dimension)]


def incompatible_arguments(name, signatures, args, kwargs=None, constructor=False):
    """The text of pybind11's overload failure, composed independently.

    `signatures` are the printed signatures without the name; `args` the
    positional arguments as passed (self included for a method, left out for a
    constructor).
    """
    kind = "constructor" if constructor else "function"
    lines = [f"{name}(): incompatible {kind} arguments. "
             "The following argument types are supported:"]
    lines += [f"    {i}. {signature}" for i, signature in enumerate(signatures, 1)]
    invoked = ", ".join(repr(arg) for arg in args)
    if kwargs:
        if args:
            invoked += "; "
        invoked += "kwargs: " + ", ".join(f"{key}={value!r}" for key, value in kwargs.items())
    return "\n".join(lines) + "\n\nInvoked with: " + invoked


def run_python(code):
    """Runs code in a fresh interpreter (this one, same module path)."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ), timeout=120)


# The user and only group that permission checks run as under root, who would
# pass them ("nobody", "nogroup").
UNPRIVILEGED_ID = 65534


def run_unprivileged(function):
    """Returns function() as called by a user who cannot override permissions:
    under root in a forked child that drops to UNPRIVILEGED_ID (the modules
    are already loaded there), otherwise in this process. The result must
    pickle."""
    if os.geteuid() != 0:
        return function()
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        try:
            os.setgroups([UNPRIVILEGED_ID])
            os.setgid(UNPRIVILEGED_ID)
            os.setuid(UNPRIVILEGED_ID)
            outcome = (True, function())
        except BaseException:  # reported by the parent
            outcome = (False, traceback.format_exc())
        with os.fdopen(write_end, "wb") as pipe:
            pickle.dump(outcome, pipe)
        os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        succeeded, result = pickle.load(pipe)
    os.waitpid(child, 0)
    assert succeeded, result
    return result


@pytest.fixture
def shared_path():
    """A fresh directory that run_unprivileged code can reach and write in:
    in /tmp, since pytest's temporary directories (and maybe $TMPDIR) are
    private to this user."""
    with tempfile.TemporaryDirectory(dir="/tmp") as name:
        os.chmod(name, 0o777)
        yield pathlib.Path(name)
