"""Loading libPlotvane.so.1 and the records of its one function, ChartToBmp."""
from __future__ import annotations

import ctypes
import importlib
import os
from typing import Callable, List

LIBRARY_NAME = "libPlotvane.so.1"

# The largest finite double: a category without a value in a series.
MISSING_VALUE = 1.7976931348623157e308

# Results of ChartToBmp.
OK = 0
E_ARGUMENT = 1
E_IMAGE_SIZE = 2
E_NO_MEMORY = 3
E_CREATE_FILE = 4
E_WRITE_FILE = 5
E_SCREEN_DEPTH = 6


class OutputArgs(ctypes.Structure):
    _fields_ = [("path", ctypes.c_char_p), ("width", ctypes.c_int32), ("height", ctypes.c_int32)]


class GridSize(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int32), ("cols", ctypes.c_int32)]


class ChartArgs(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int32),
        ("title", ctypes.c_char_p),
        ("labelStep", ctypes.c_int32),
        ("gridCount", ctypes.c_int32),
        ("xTitle", ctypes.c_char_p),
        ("yTitle", ctypes.c_char_p),
        ("labelBase", ctypes.c_int32),
        ("yStep", ctypes.c_uint32),
        ("marker", ctypes.c_int32),
    ]


ChartToBmp = Callable[..., int]


def candidates() -> List[str]:
    """The libraries to try, in order.

    PLOTVANE_LIBRARY, when set, is the only one: a test or a build tree that names a
    library must not silently get another. Otherwise the library installed with this
    package (its place relative to the package is written at install time), then
    whatever the dynamic loader finds under the library's soname.
    """
    named = os.environ.get("PLOTVANE_LIBRARY")
    if named:
        return [named]
    found = []
    try:
        # Written by the install, so looked up by name: a copy installed elsewhere on the
        # path must not change what a check of this tree sees.
        _location = importlib.import_module(f"{__package__}._location")
    except ImportError:
        pass
    else:
        here = os.path.dirname(os.path.abspath(__file__))
        found.append(os.path.normpath(os.path.join(here, _location.LIBRARY_DIR, LIBRARY_NAME)))
    found.append(LIBRARY_NAME)
    return found


def load() -> "tuple[ChartToBmp, str]":
    """ChartToBmp of the first library that loads, and its path; ImportError naming
    every attempt."""
    tried = []
    for path in candidates():
        try:
            library = ctypes.CDLL(path)
            function = library.ChartToBmp
        except (OSError, AttributeError) as error:
            tried.append(f"{path}: {error}")
            continue
        # A ctypes foreign function releases the GIL for the whole call.
        function.argtypes = [
            ctypes.c_void_p,
            ctypes.c_void_p,
            ctypes.POINTER(OutputArgs),
            ctypes.POINTER(GridSize),
            ctypes.POINTER(ChartArgs),
        ]
        function.restype = ctypes.c_int32
        return function, path
    raise ImportError(
        "plotvane cannot load its library (set PLOTVANE_LIBRARY to the path of "
        + LIBRARY_NAME + " to choose one); tried:\n  " + "\n  ".join(tried)
    )
