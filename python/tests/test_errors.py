"""Wrong arguments are refused before the library is called; its failures are ChartError."""
from __future__ import annotations

import os
import subprocess
import sys

import numpy as np
import pytest

import plotvane

ROWS = [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]

# (table, options, exception, words of its message)
REFUSED = {
    "ragged row": ([[1, 2, 3], [4, 5]], {}, ValueError, "row 1 has 2 values"),
    "empty rows": ([[], []], {}, ValueError, "no values"),
    "a text cell": ([[1, "2", 3]], {}, TypeError, "row 0, column 1: '2' is not a number"),
    "a complex cell": ([[1, 2j]], {}, TypeError, "column 1"),
    "a huge integer": ([[10**400]], {}, ValueError, "too large"),
    "a row that is a number": ([1, 2, 3], {}, TypeError, "row 0 is int"),
    "a row that is text": (["123"], {}, TypeError, "row 0 is str"),
    "table as text": ("1,2,3", {}, TypeError, "not str"),
    "1-D array": (np.arange(3.0), {}, ValueError, "two dimensions"),
    "3-D array": (np.zeros((2, 2, 2)), {}, ValueError, "two dimensions"),
    "array of text": (np.array([["a", "b"]]), {}, TypeError, "must hold numbers"),
    "array without columns": (np.zeros((3, 0)), {}, ValueError, "no values"),
    "too many values": (np.broadcast_to(np.float64(1), (2**31 - 1, 1)), {}, ValueError, "too large"),
    "unknown kind": (ROWS, {"kind": "pie"}, ValueError, "unknown kind 'pie'"),
    "kind out of range": (ROWS, {"kind": 3}, ValueError, "unknown kind"),
    "kind as float": (ROWS, {"kind": 1.0}, TypeError, "kind must be"),
    "unknown marker": (ROWS, {"marker": "star"}, ValueError, "unknown marker"),
    "marker number not a shape": (ROWS, {"marker": 3}, ValueError, "unknown marker"),
    "size of one number": (ROWS, {"size": 640}, TypeError, "size must be (width, height)"),
    "size of three": (ROWS, {"size": (1, 2, 3)}, TypeError, "size must be"),
    "size of floats": (ROWS, {"size": (640.0, 480)}, TypeError, "size[0] must be an int"),
    "size of bools": (ROWS, {"size": (True, 480)}, TypeError, "size[0]"),
    "zero height": (ROWS, {"size": (640, 0)}, ValueError, "size[1] must be from 1"),
    "negative width": (ROWS, {"size": (-5, 480)}, ValueError, "size[0]"),
    "width past int32": (ROWS, {"size": (2**31, 480)}, ValueError, "size[0]"),
    "label step 0": (ROWS, {"label_step": 0}, ValueError, "label_step"),
    "grid above 100": (ROWS, {"grid": 101}, ValueError, "grid must be from 0 to 100"),
    "y step 0": (ROWS, {"y_step": 0}, ValueError, "y_step"),
    "y step past uint32": (ROWS, {"y_step": 2**32}, ValueError, "y_step"),
    "label base past int32": (ROWS, {"label_base": 2**31}, ValueError, "label_base"),
    "title of bytes": (ROWS, {"title": b"x"}, TypeError, "title must be a str"),
    "title with NUL": (ROWS, {"title": "a\0b"}, ValueError, "NUL"),
    "title with a lone surrogate": (ROWS, {"y_title": "\udcff"}, ValueError, "y_title"),
    "colour without #": (ROWS, {"background": "ffffff"}, ValueError, "not a colour"),
    "short hex colour": (ROWS, {"colors": ["#12345"]}, ValueError, "colors[0]"),
    "colour channel past 255": (ROWS, {"colors": [(0, 256, 0)]}, ValueError, "colors[0][1]"),
    "OLE colour of another form": (ROWS, {"background": 0x03000000}, ValueError, "not an OLE colour"),
    "system colour past 30": (ROWS, {"background": 0x8000001F}, ValueError, "not an OLE colour"),
    "colors as one string": (ROWS, {"colors": "#ff0000"}, TypeError, "sequence of colours"),
    "eleven colours": (ROWS, {"colors": ["red"] * 11}, ValueError, "at most 10"),
    "unknown option": (ROWS, {"colour": "red"}, TypeError, "colour"),
}


@pytest.mark.parametrize("table,options,error,words", REFUSED.values(), ids=REFUSED.keys())
def test_refused_before_the_library(no_library_call, tmp_path, table, options, error, words):
    with pytest.raises(error) as caught:
        plotvane.draw(tmp_path / "a.bmp", table, **options)
    assert words in str(caught.value)
    assert not os.listdir(tmp_path)


@pytest.mark.parametrize("path,error,words", [
    (42, TypeError, "path must be"),
    ("", ValueError, "empty"),
    ("a\0.bmp", ValueError, "NUL"),
    ("chart.JPG", ValueError, "only .bmp and .png"),
])
def test_refused_paths(no_library_call, path, error, words):
    with pytest.raises(error, match=words):
        plotvane.draw(path, ROWS)


def test_refused_format(no_library_call):
    with pytest.raises(ValueError, match="unknown format 'gif'"):
        plotvane.render(ROWS, format="gif")


@pytest.mark.parametrize("name", ["a.bmp", "a.png"])
def test_missing_directory(tmp_path, name):
    path = tmp_path / "missing" / name
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, ROWS)
    error = caught.value
    assert error.code == 4 and error.path == str(path)
    assert str(error) == f"cannot create the file '{path}' (result 4): directory '{path.parent}' does not exist"
    assert not os.listdir(tmp_path)


@pytest.mark.parametrize("name", ["a.bmp", "a.png"])
def test_path_is_a_directory(tmp_path, name):
    (tmp_path / name).mkdir()
    with pytest.raises(plotvane.ChartError, match=r"\(result 4\): '.*' is a directory") as caught:
        plotvane.draw(tmp_path / name, ROWS)
    assert caught.value.code == 4
    assert os.listdir(tmp_path) == [name]


def test_picture_too_large_for_bmp(tmp_path):
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.render(ROWS, size=(100000, 100000))
    assert caught.value.code == 2 and caught.value.path is None
    assert str(caught.value) == "the picture is too large for a BMP file (result 2)"


def run_python(code: str, **environment: str) -> subprocess.CompletedProcess:
    package_root = os.path.dirname(os.path.dirname(plotvane.__file__))
    env = dict(os.environ, PYTHONPATH=package_root, **environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


@pytest.mark.parametrize("library", ["/nonexistent/libPlotvane.so.1", "/etc/hostname"])
def test_unloadable_library_is_an_import_error_naming_it(library):
    done = run_python("import plotvane", PLOTVANE_LIBRARY=library)
    assert done.returncode != 0
    assert "ImportError: plotvane cannot load its library" in done.stderr
    assert library in done.stderr


@pytest.mark.parametrize("where", ["missing/a.png", "directory.png"])
def test_a_png_that_cannot_be_created_costs_no_drawing(no_library_call, tmp_path, where):
    (tmp_path / "directory.png").mkdir()
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(tmp_path / where, ROWS)
    assert caught.value.code == 4
    assert os.listdir(tmp_path) == ["directory.png"]
