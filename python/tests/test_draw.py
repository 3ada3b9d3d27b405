# SPDX-License-Identifier: MIT
"""draw and render give the pictures of the C function called with the same arguments,
and those of the plotvane command for the same table and options."""
from __future__ import annotations

import array
import collections
import math
import os
import pathlib
import struct

import numpy as np
import pytest

import plotvane
from conftest import MISSING, PALETTE, WHITE, chart_to_bmp, command_picture

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, 10.5, -1.5], [14.0, 8.0, 6.0]]


def drawn(tmp_path: pathlib.Path, table, **options) -> bytes:
    path = tmp_path / "drawn.bmp"
    plotvane.draw(path, table, **options)
    return path.read_bytes()


def direct(tmp_path: pathlib.Path, table, **arguments) -> bytes:
    rows, cols = len(table), len(table[0]) if table else 1
    values = [MISSING if v is None else v for row in table for v in row] + [MISSING]
    arguments.setdefault("colors", [WHITE, *PALETTE])
    path = tmp_path / "direct.bmp"
    assert chart_to_bmp(os.fsencode(path), values, rows, cols, **arguments) == 0
    return path.read_bytes()


# Left open, the value step, the grid and the label stride are chosen from the data;
# these cases fix them, as a C caller does.
FIXED = dict(label_step=1, grid=0, y_step=10)
# (options of draw, the same arguments of ChartToBmp)
CASES = {
    "defaults": ({}, {}),
    "side by side, titles, grid": (
        dict(kind="side", title="Sales", x_title="Month", y_title="k$", grid=4),
        dict(type=1, title=b"Sales", x_title=b"Month", y_title=b"k$", grid=4)),
    "stacked by number, step and base": (
        dict(kind=2, y_step=5, label_base=2019, label_step=2, grid=6),
        dict(type=2, y_step=5, label_base=2019, label_step=2, grid=6)),
    "utf-8 title": (dict(title="Température °C — 東京"), dict(title="Température °C — 東京".encode())),
    "marker and colours": (
        dict(marker="diamond", colors=["#102030", (200, 100, 50), 0x80000005], background="#abc"),
        dict(marker=8, colors=[0x00CCBBAA, 0x00302010, 0x003264C8, 0x80000005, *PALETTE[3:]])),
    "a colour left to its default": (
        dict(colors=[None, "navy"]), dict(colors=[WHITE, PALETTE[0], 0x00800000, *PALETTE[2:]])),
    "small picture raised": (dict(size=(150, 80), marker=0), dict(size=(150, 80), marker=0)),
    "side-by-side by name": (dict(kind="Side-By-Side", marker="NONE"), dict(type=1, marker=0)),
}


@pytest.mark.parametrize("options,arguments", CASES.values(), ids=CASES.keys())
def test_draw_is_the_c_call(tmp_path, options, arguments):
    assert drawn(tmp_path, SALES, **{**FIXED, **options}) == direct(tmp_path, SALES, **{"y_step": 10, **arguments})


# (options of draw, the same options of the plotvane command)
COMMAND_CASES = {
    "defaults: axis, grid and labels from the data": ({}, []),
    "grid 0 still means none": (dict(grid=0), ["--grid", "0"]),
    "stacked, sized, titled": (dict(kind="stacked", size=(333, 201), title="T", y_title="k$"),
                               ["--type", "stacked", "--size", "333x201", "--title", "T", "--y-title", "k$"]),
    "many rows: labels strided": (dict(size=(300, 200)), ["--size", "300x200"]),
    "step and base given": (dict(y_step=3, label_base=2019), ["--y-step", "3", "--label-base", "2019"]),
    "colours": (dict(colors=[None, (1, 2, 3), "navy"], background=0x80000005),
                ["--colors", ",#010203,navy", "--background", "0x80000005"]),
    "columns": (dict(columns=[2, 0]), ["--columns", "3,1"]),
    "columns as the command writes them": (dict(columns="2-"), ["--columns", "2-"]),
}
LONG = [[(r * 7) % 23 - 3.5, (r * 5) % 17, r % 9 + 0.25] for r in range(60)]


@pytest.mark.parametrize("format", ["bmp", "png"])
@pytest.mark.parametrize("options,arguments", COMMAND_CASES.values(), ids=COMMAND_CASES.keys())
def test_draw_is_the_command(tmp_path, format, options, arguments):
    table = LONG if "size" in options and options["size"] == (300, 200) else SALES
    path = tmp_path / f"drawn.{format}"
    plotvane.draw(path, table, **options)
    assert path.read_bytes() == command_picture(tmp_path, table, arguments, f"command.{format}")


def test_first_chart_has_its_value_axis(tmp_path):
    """No options: the grid and the step the command chooses, not the library's none."""
    assert drawn(tmp_path, [[12, 9.5, 3], [15, 11, 4]]) != drawn(tmp_path, [[12, 9.5, 3], [15, 11, 4]], grid=0)


def test_table_of_one_row_and_empty_table(tmp_path):
    assert drawn(tmp_path, [[5.0]], **FIXED) == direct(tmp_path, [[5.0]], y_step=10)
    assert drawn(tmp_path, [], **FIXED) == direct(tmp_path, [], y_step=10)


TABLES = {
    "tuples": tuple(tuple(r) for r in SALES),
    "ints where whole": [[int(v) if v == int(v) else v for v in r] for r in SALES],
    "array.array rows": [array.array("d", r) for r in SALES],
    "float64 array": np.array(SALES),
    "fortran order": np.asfortranarray(SALES),
    "float32 array": np.array(SALES, dtype=np.float32),
    "strided view": np.array([[v, -7.0] for r in SALES for v in r]).reshape(4, 6)[:, ::2],
    "numpy rows": list(np.array(SALES)),
    "lists and tuples": [list(r) if i % 2 else tuple(r) for i, r in enumerate(SALES)],
    "NumPy scalars in lists": [[np.float32(v) if v % 2 else np.int64(v) if v == int(v) else v for v in r]
                               for r in SALES],
    "a sequence of rows": collections.UserList(SALES),
}
ONE_SERIES = [3.0, None, 7.5, 1.0]
SERIES_FORMS = {
    "list": ONE_SERIES,
    "tuple": tuple(ONE_SERIES),
    "array": np.array([np.nan if v is None else v for v in ONE_SERIES]),
    "int array": np.array([3, 4, 7]),
}


@pytest.mark.parametrize("table", TABLES.values(), ids=TABLES.keys())
def test_lists_and_arrays_give_the_same_bytes(tmp_path, table):
    assert drawn(tmp_path, table, kind="stacked") == drawn(tmp_path, SALES, kind="stacked")


@pytest.mark.parametrize("table", SERIES_FORMS.values(), ids=SERIES_FORMS.keys())
def test_one_dimension_is_one_series(tmp_path, table):
    rows = [[None if v is None or v != v else float(v)] for v in table]
    assert drawn(tmp_path, table, kind="stacked") == drawn(tmp_path, rows, kind="stacked")


def test_integer_array(tmp_path):
    ints = [[1, 2, 3], [4, 5, 6]]
    assert drawn(tmp_path, np.array(ints, dtype=np.int16)) == drawn(tmp_path, ints)


GAPPY = [[3.0, None, 2.0], [None, 4.0, 1.0], [5.0, 2.0, None]]
MISSING_FORMS = {
    "nan": [[math.nan if v is None else v for v in r] for r in GAPPY],
    "the library's missing value": [[MISSING if v is None else v for v in r] for r in GAPPY],
    "infinity": [[math.inf if v is None else v for v in r] for r in GAPPY],
    "nan array": np.array([[np.nan if v is None else v for v in r] for r in GAPPY]),
    "object array with None": np.array(GAPPY, dtype=object),
    "masked array": np.ma.masked_invalid(np.array([[np.nan if v is None else v for v in r] for r in GAPPY])),
}


@pytest.mark.parametrize("kind", ["overlap", "stacked"])
@pytest.mark.parametrize("table", MISSING_FORMS.values(), ids=MISSING_FORMS.keys())
def test_missing_values(tmp_path, kind, table):
    expected = direct(tmp_path, GAPPY, type={"overlap": 0, "stacked": 2}[kind], y_step=10)
    assert drawn(tmp_path, table, kind=kind, **FIXED) == expected
    # A gap is not a zero: the same table with zeros draws something else.
    assert drawn(tmp_path, [[v or 0.0 for v in r] for r in GAPPY], kind=kind, **FIXED) != expected


def test_chart_keeps_the_table_it_was_given(tmp_path):
    table = [list(r) for r in SALES]
    chart = plotvane.Chart(table, **FIXED)
    table[0][0] = 1000.0
    chart.save(tmp_path / "kept.bmp")
    assert (tmp_path / "kept.bmp").read_bytes() == direct(tmp_path, SALES, y_step=10)


@pytest.mark.parametrize("path", [
    lambda d: str(d / "chart.bmp"), lambda d: d / "chart.bmp", lambda d: os.fsencode(d / "chart.bmp"),
], ids=["str", "pathlib", "bytes"])
def test_path_forms(tmp_path, path):
    plotvane.draw(path(tmp_path), SALES, **FIXED)
    assert (tmp_path / "chart.bmp").read_bytes() == direct(tmp_path, SALES, y_step=10)


def test_undecodable_file_name(tmp_path):
    name = os.fsdecode(b"chart-\xff.bmp")  # a surrogate-escaped byte, as os.listdir gives it
    plotvane.draw(tmp_path / name, SALES, **FIXED)
    assert (tmp_path / name).read_bytes() == direct(tmp_path, SALES, y_step=10)


def test_render_bmp_is_the_file(tmp_path):
    assert plotvane.render(SALES, format="BMP", title="x") == drawn(tmp_path, SALES, title="x")


def test_repr():
    assert repr(plotvane.Chart(SALES, kind=1, size=(800, 450))) == \
        "<plotvane.Chart side 800x450 of 4 rows x 3 columns>"


@pytest.mark.parametrize("asked,drawn_at", [((10, 10), (200, 100)), ((150, 400), (200, 400)), ((640, 20), (640, 100))])
def test_size_is_the_pictures(asked, drawn_at):
    chart = plotvane.Chart(SALES, size=asked)
    width, height = struct.unpack_from("<ii", chart.to_bytes("bmp"), 18)
    assert chart.size == drawn_at == (width, abs(height))
    assert f" {drawn_at[0]}x{drawn_at[1]} " in repr(chart)


def test_the_docstrings_list_every_option_of_the_core():
    assert {keyword for keyword, *_ in plotvane.OPTIONS} == set(plotvane.ChartOptions.__annotations__)
    for documented in (plotvane.draw, plotvane.render, plotvane.Chart):
        for keyword, values, default, meaning in plotvane.OPTIONS:
            assert f"    {keyword}: " in documented.__doc__
        assert "Example:" in documented.__doc__


def test_the_docstrings_say_what_they_take_and_raise():
    for documented in (plotvane.draw, plotvane.render, plotvane.Chart):
        for words in ("DataFrame", "index", "column names", "pd.NA", "ChartError", "TypeError", "ValueError"):
            assert words in documented.__doc__, (documented.__name__, words)
    for documented in (plotvane.Chart.save, plotvane.Chart.to_bytes):
        assert "ChartError" in documented.__doc__
    for attribute in ("rows", "cols", "size"):
        assert getattr(plotvane.Chart, attribute).__doc__


def test_pydoc_lists_no_module_for_the_core(tmp_path):
    """The core library beside the package is no module of it."""
    import subprocess
    import sys

    from conftest import readable_copy

    env = readable_copy(str(tmp_path))
    code = "import pkgutil, plotvane; print(sorted(m.name for m in pkgutil.iter_modules(plotvane.__path__)))"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['_library', '_options', '_table']\n"


def test_the_version_is_the_projects():
    import re

    root = pathlib.Path(__file__).resolve().parents[2]
    declared = re.search(r"project\(Plotvane\s+VERSION\s+(\S+)", (root / "CMakeLists.txt").read_text())
    assert declared and plotvane.__version__ == declared.group(1)
