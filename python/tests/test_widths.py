# SPDX-License-Identifier: MIT
"""Tables of every width draw the command's picture byte for byte: the command reads
the table from a CSV file, the package from lists, NumPy arrays and DataFrames, by
draw, render and Chart, in every kind and both formats. The command keeps the first
ten columns of a wider table (no kind draws more) and warns about the rest."""
from __future__ import annotations

import warnings

import numpy as np
import pytest

import plotvane
from conftest import command_picture

pd = pytest.importorskip("pandas")

# The widths around the ten columns the widest chart draws, and far past them.
WIDTHS = [1, 2, 3, 9, 10, 11, 12, 14, 20]
KINDS = ["overlap", "side", "stacked"]


def table(rows: int, cols: int):
    """Integers that differ in every cell, so that a value read from the wrong place
    moves a bar or a point."""
    return [[(r * 7 + c * 3) % 19 - 4 for c in range(cols)] for r in range(rows)]


FORMS = {
    "lists": lambda t: t,
    "tuples": lambda t: tuple(tuple(row) for row in t),
    "int array": lambda t: np.array(t),
    "float array": lambda t: np.array(t, dtype=np.float64),
    "fortran array": lambda t: np.asfortranarray(np.array(t, dtype=np.float32)),
    "DataFrame": lambda t: pd.DataFrame(t, columns=[f"c{c}" for c in range(len(t[0]))]),
}


def pictures(tmp_path, data, kind: str, format: str):
    """The picture of `data` by draw, render and Chart (to_bytes and save)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plotvane.ChartWarning)
        path = tmp_path / f"drawn.{format}"
        plotvane.draw(path, data, kind=kind)
        yield "draw", path.read_bytes()
        yield "render", plotvane.render(data, kind=kind, format=format)
        chart = plotvane.Chart(data, kind=kind)
        yield "Chart.to_bytes", chart.to_bytes(format)
        chart.save(path)
        yield "Chart.save", path.read_bytes()


@pytest.mark.parametrize("format", ["bmp", "png"])
@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("cols", WIDTHS)
def test_every_width_is_the_command(tmp_path, cols, kind, format):
    values = table(8, cols)
    expected = command_picture(tmp_path, values, ["--type", kind], f"command.{format}")
    for form, make in FORMS.items():
        for call, picture in pictures(tmp_path, make(values), kind, format):
            assert picture == expected, f"{cols} columns as {form} by {call}"


@pytest.mark.parametrize("cols", [11, 12, 20])
def test_one_row_of_many_columns_is_one_category(tmp_path, cols):
    values = table(1, cols)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plotvane.ChartWarning)
        assert plotvane.Chart(values).rows == 1
        assert plotvane.render(values, format="bmp") == command_picture(tmp_path, values, [], "command.bmp")


@pytest.mark.parametrize("columns,arguments", [
    (list(range(11, 1, -1)), "12-3"), ([0, 11, 5], "1,12,6"), ("3-", "3-"), ("2,11-12", "2,11-12")])
def test_columns_of_a_wide_table_are_the_command(tmp_path, columns, arguments):
    """The selection, by positions or the command's text, of a table wider than ten."""
    values = table(6, 12)
    command_columns = ",".join(str(int(p) + 1) for p in columns) if isinstance(columns, list) else arguments
    expected = command_picture(tmp_path, values, ["--type", "stacked", "--columns", command_columns])
    for form, make in FORMS.items():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", plotvane.ChartWarning)
            assert plotvane.render(make(values), kind="stacked", columns=columns, format="bmp") == expected, form
