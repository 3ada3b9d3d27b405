# SPDX-License-Identifier: MIT
"""Loading the package's core library, libplotvane_front.so.1, and its C interface.

The core is the plotvane command's own code (its options, the defaults it chooses
from the data, its file rules, its BMP and PNG pictures) behind a few C functions; a
call that draws runs without the GIL, as a ctypes foreign function of a CDLL does;
releasing an outcome and reading the option table keep it.
"""
from __future__ import annotations

import ctypes
import os
from typing import Any, List, Tuple

LIBRARY_NAME = "libplotvane_front.so.1"

# Statuses of a call: those of the command.
WRITTEN = 0
NOT_WRITTEN = 1
REFUSED = 2

# Results of ChartToBmp, which a failure stands for.
OK = 0
E_ARGUMENT = 1
E_IMAGE_SIZE = 2
E_NO_MEMORY = 3
E_CREATE_FILE = 4
E_WRITE_FILE = 5
E_SCREEN_DEPTH = 6


class Outcome(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int32),
        ("result", ctypes.c_int32),
        ("message", ctypes.c_void_p),
        ("warnings", ctypes.c_void_p),
        ("bytes", ctypes.c_void_p),
        ("size", ctypes.c_size_t),
        ("picture", ctypes.c_void_p),
    ]


def candidates() -> List[str]:
    """The libraries to try, in order.

    PLOTVANE_FRONT_LIBRARY, when set, is the only one: a test or a build tree that
    names a library must not silently get another. Otherwise the one beside this file,
    where every install (cmake --install, the .deb, a wheel) puts it.
    """
    named = os.environ.get("PLOTVANE_FRONT_LIBRARY")
    if named:
        return [named]
    return [os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)]


def new_bytes() -> Tuple[Any, Any]:
    """CPython's functions that make a bytes object of a size, its contents left to be
    written, and give the address of its contents: a picture is copied into one by the
    core, without the GIL, instead of by ctypes.string_at while holding it."""
    api = ctypes.pythonapi
    make, address = api.PyBytes_FromStringAndSize, api.PyBytes_AsString
    make.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
    make.restype = ctypes.py_object
    address.argtypes = [ctypes.py_object]
    address.restype = ctypes.c_void_p
    return make, address


def load() -> Tuple[Any, Any, str]:
    """The first core library that loads, with its functions declared: the handle whose
    calls release the GIL (those that draw), the one whose calls keep it (those that
    return at once), and its path; ImportError naming every attempt."""
    tried = []
    for path in candidates():
        try:
            library = ctypes.CDLL(path)
            draw, render, check = library.PlotvaneFrontDraw, library.PlotvaneFrontRender, library.PlotvaneFrontCheck
            take, render_into = library.PlotvaneFrontTake, library.PlotvaneFrontRenderInto
            # The same library again, its calls made with the GIL held: releasing it for
            # a call of a microsecond only to queue for it again made threads wait on
            # each other (the holder runs on until its own next call).
            held = ctypes.PyDLL(path)
            release, options = held.PlotvaneFrontRelease, held.PlotvaneFrontOptions
            version, picture_size = held.PlotvaneFrontVersion, held.PlotvaneFrontPictureSize
            bmp_size = held.PlotvaneFrontBmpSize
        except (OSError, AttributeError) as error:
            tried.append(f"{path}: {error}")
            continue
        table = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        draw.argtypes = [*table, ctypes.c_char_p, ctypes.POINTER(Outcome)]
        render.argtypes = [*table, ctypes.POINTER(Outcome)]
        render_into.argtypes = [*table, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Outcome)]
        check.argtypes = [*table, ctypes.POINTER(Outcome)]
        for function in (draw, render, render_into, check):
            function.restype = ctypes.c_int32
        for freeing in (release, take):
            freeing.restype = None
        release.argtypes = [ctypes.POINTER(Outcome)]
        take.argtypes = [ctypes.POINTER(Outcome), ctypes.c_void_p]
        picture_size.argtypes = [ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_int32)]
        picture_size.restype = None
        bmp_size.argtypes = [ctypes.c_int32, ctypes.c_int32]
        bmp_size.restype = ctypes.c_size_t
        for text in (options, version):
            text.argtypes = []
            text.restype = ctypes.c_char_p
        return library, held, path
    raise ImportError(
        "plotvane cannot load its core library (set PLOTVANE_FRONT_LIBRARY to the path of "
        + LIBRARY_NAME + " to choose one); tried:\n  " + "\n  ".join(tried)
    )
