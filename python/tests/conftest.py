# SPDX-License-Identifier: MIT
"""Shared helpers: the library called directly, with records laid out by hand."""
from __future__ import annotations

import ctypes
import os
import shutil
import struct
import subprocess
from typing import List, Sequence

import pytest

MISSING = 1.7976931348623157e308
WHITE = 0x00FFFFFF
# The documented default series colours (OLE 0x00BBGGRR), in column order.
PALETTE = [0x00B07848, 0x0030A0F0, 0x003030C0, 0x0090A050, 0x0040A870,
           0x0040C0E0, 0x00B07090, 0x009880E0, 0x00486890, 0x00A0A0A0]


def pytest_configure(config: pytest.Config) -> None:
    if not os.environ.get("PLOTVANE_LIBRARY"):
        raise pytest.UsageError("set PLOTVANE_LIBRARY to the libPlotvane.so.1 under test")
    # The package's core from the same build tree, unless named.
    build = os.environ.get("PLOTVANE_BUILD_DIR")
    if not os.environ.get("PLOTVANE_FRONT_LIBRARY"):
        if not build:
            raise pytest.UsageError("set PLOTVANE_FRONT_LIBRARY (or PLOTVANE_BUILD_DIR) to the core under test")
        os.environ["PLOTVANE_FRONT_LIBRARY"] = os.path.join(build, "python", "native", "libplotvane_front.so.1")


def chart_to_bmp(path: bytes, values: Sequence[float], rows: int, cols: int, *, colors: List[int],
                 type: int = 0, size=(640, 480), title: bytes = b"", label_step: int = 1,
                 grid: int = 0, x_title: bytes = b"", y_title: bytes = b"", label_base: int = 1,
                 y_step: int = 0, marker: int = 4) -> int:
    """ChartToBmp called as a C program calls it, its records packed with the
    platform's own alignment, not through the package."""
    function = ctypes.CDLL(os.environ["PLOTVANE_LIBRARY"]).ChartToBmp
    function.restype = ctypes.c_int32
    keep = [ctypes.create_string_buffer(t) for t in (path, title, x_title, y_title)]
    p, t, xt, yt = (ctypes.addressof(k) for k in keep)
    data = ctypes.create_string_buffer(struct.pack(f"{len(values)}d", *values))
    color_block = ctypes.create_string_buffer(struct.pack(f"{len(colors)}I", *colors))
    output = ctypes.create_string_buffer(struct.pack("@Pii", p, *size))
    shape = ctypes.create_string_buffer(struct.pack("@ii", rows, cols))
    chart = ctypes.create_string_buffer(
        struct.pack("@iPiiPPiIi", type, t, label_step, grid, xt, yt, label_base, y_step, marker))
    return function(data, color_block, output, shape, chart)


def bmp_pixels(bmp: bytes):
    """(width, height, rows of RGB bytes top first) of a 24-bit BMP, read independently
    of the package."""
    offset = struct.unpack_from("<I", bmp, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
    assert bits == 24
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y
        row = bmp[offset + source * stride: offset + source * stride + width * 3]
        rows.append(bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
    return width, abs(height), rows


def command_path(build: str) -> str:
    """The plotvane command of a build tree: in its bin folder, or beside its sources."""
    for place in (("bin", "plotvane"), ("cli", "plotvane")):
        if os.path.isfile(os.path.join(build, *place)):
            return os.path.join(build, *place)
    pytest.fail(f"no plotvane command in {build}")


def command_picture(tmp_path, table, arguments, name="command.bmp") -> bytes:
    """The picture the plotvane command draws of `table` (its CSV written with every
    digit) with the command-line `arguments`."""
    build = os.environ.get("PLOTVANE_BUILD_DIR")
    if not build:
        pytest.skip("needs PLOTVANE_BUILD_DIR, the build tree of the plotvane command")
    csv = tmp_path / "command.csv"
    csv.write_text("".join(",".join("" if v is None else repr(float(v)) for v in row) + "\n" for row in table))
    out = tmp_path / name
    done = subprocess.run([command_path(build), "-q", *arguments, "-o", str(out), str(csv)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    picture = out.read_bytes()
    out.unlink()
    csv.unlink()
    return picture


def readable_copy(directory: str) -> dict:
    """The package and its core copied into `directory`, which another user can read
    wherever the checkout lies: the environment a child run as that user needs."""
    import plotvane

    os.chmod(directory, 0o755)
    package = os.path.join(directory, "plotvane")
    shutil.copytree(os.path.dirname(plotvane.__file__), package, ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(plotvane.library_path, os.path.join(package, "libplotvane_front.so.1"))
    for root, dirs, files in os.walk(directory):
        for name in dirs + files:
            os.chmod(os.path.join(root, name), 0o755)
    env = {k: v for k, v in os.environ.items() if k != "PLOTVANE_FRONT_LIBRARY"}
    env["PYTHONPATH"] = directory
    return env
