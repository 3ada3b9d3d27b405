# SPDX-License-Identifier: MIT
"""Wrong arguments are refused before anything is drawn, with the command's words for
its options; failures to make or write a picture are ChartError, warnings ChartWarning."""
from __future__ import annotations

import os
import re
import pathlib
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
    "a row that is text": (["123"], {}, TypeError, "row 0 is str"),
    "table as text": ("1,2,3", {}, TypeError, "not str"),
    "3-D array": (np.zeros((2, 2, 2)), {}, ValueError, "one or two dimensions"),
    "array of text": (np.array([["a", "b"]]), {}, TypeError, "must hold numbers"),
    "array without columns": (np.zeros((3, 0)), {}, ValueError, "no values"),
    "too many values": (np.broadcast_to(np.float64(1), (2**31 - 1, 1)), {}, ValueError, "too large"),
    "unknown kind": (ROWS, {"kind": "pie"}, ValueError, "option '--type' expects overlap, side, stacked or 0-2, not 'pie'"),
    "kind out of range": (ROWS, {"kind": 3}, ValueError, "--type"),
    "kind as float": (ROWS, {"kind": 1.0}, TypeError, "kind must be"),
    "unknown marker": (ROWS, {"marker": "star"}, ValueError, "option '--marker' expects none, triangle"),
    "marker number not a shape": (ROWS, {"marker": 3}, ValueError, "--marker"),
    "size of one number": (ROWS, {"size": 640}, TypeError, "size must be (width, height)"),
    "size of three": (ROWS, {"size": (1, 2, 3)}, TypeError, "size must be"),
    "size of floats": (ROWS, {"size": (640.0, 480)}, TypeError, "size[0] must be an int"),
    "size of bools": (ROWS, {"size": (True, 480)}, TypeError, "size[0]"),
    "zero height": (ROWS, {"size": (640, 0)}, ValueError, "option '--size' expects WIDTHxHEIGHT"),
    "negative width": (ROWS, {"size": (-5, 480)}, ValueError, "'-5x480'"),
    "width past int32": (ROWS, {"size": (2**31, 480)}, ValueError, "--size"),
    "label step 0": (ROWS, {"label_step": 0}, ValueError, "option '--label-step' expects a whole number of at least 1"),
    "grid above 100": (ROWS, {"grid": 101}, ValueError, "option '--grid' expects a whole number from 0 to 100, not '101'"),
    "y step 0": (ROWS, {"y_step": 0}, ValueError, "--y-step"),
    "y step past uint32": (ROWS, {"y_step": 2**32}, ValueError, "--y-step"),
    "label base past int32": (ROWS, {"label_base": 2**31}, ValueError, "--label-base"),
    "title of bytes": (ROWS, {"title": b"x"}, TypeError, "title must be a str"),
    "title with NUL": (ROWS, {"title": "a\0b"}, ValueError, "NUL"),
    "title with a lone surrogate": (ROWS, {"y_title": "\udcff"}, ValueError, "y_title"),
    "colour without #": (ROWS, {"background": "ffffff"}, ValueError, "unknown colour 'ffffff'"),
    "short hex colour": (ROWS, {"colors": ["#12345"]}, ValueError, "colour 1: '#12345' is not a colour"),
    "colour channel past 255": (ROWS, {"colors": [(0, 256, 0)]}, ValueError, "colors[0][1]"),
    "OLE colour of another form": (ROWS, {"background": 0x03000000}, ValueError, "is not an OLE colour"),
    "system colour past 30": (ROWS, {"background": 0x8000001F}, ValueError, "is not a system colour"),
    "colors as one string": (ROWS, {"colors": "#ff0000"}, TypeError, "sequence of colours"),
    "a colour holding a comma": (ROWS, {"colors": ["red,blue"]}, ValueError, "colors[0]"),
    "unknown option": (ROWS, {"colour": "red"}, TypeError, "colour"),
    "a column past the table": (ROWS, {"columns": [3]}, ValueError, "no column 4 (columns): the table has 3 columns"),
    "a column range backwards": (ROWS, {"columns": "3-2"}, ValueError, "runs backwards"),
    "a column name without a DataFrame": (ROWS, {"columns": ["a"]}, TypeError, "only a DataFrame has"),
}


@pytest.mark.parametrize("table,options,error,words", REFUSED.values(), ids=REFUSED.keys())
def test_refused_before_anything_is_drawn(tmp_path, table, options, error, words):
    with pytest.raises(error) as caught:
        plotvane.draw(tmp_path / "a.bmp", table, **options)
    assert words in str(caught.value)
    assert not os.listdir(tmp_path)


@pytest.mark.parametrize("path,error,words", [
    (42, TypeError, "path must be"),
    ("", ValueError, "empty"),
    ("a\0.bmp", ValueError, "NUL"),
    ("chart.JPG", ValueError, "only .bmp and .png"),
    ("c.pdf", ValueError, "cannot write 'c.pdf': only .bmp and .png pictures are written"),
    ("c.svg", ValueError, "only .bmp and .png"),
    ("chart.data", ValueError, "only .bmp and .png"),
    ("a.png/c.Pdf", ValueError, "only .bmp and .png"),
])
def test_refused_paths(tmp_path, monkeypatch, path, error, words):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=words):
        plotvane.draw(path, ROWS)
    assert not os.listdir(tmp_path)


@pytest.mark.parametrize("name", ["chart", ".hidden", "chart.BMP", "chart.Png", "v1.2/chart"])
def test_names_that_take_a_picture(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "v1.2").mkdir()
    plotvane.draw(name, ROWS)
    signature = b"\x89PNG" if name.lower().endswith(".png") else b"BM"
    assert (tmp_path / name).read_bytes().startswith(signature)


def test_refused_format():
    with pytest.raises(ValueError, match="unknown format 'gif'"):
        plotvane.render(ROWS, format="gif")


@pytest.mark.parametrize("name", ["a.bmp", "a.png"])
def test_missing_directory(tmp_path, name):
    path = tmp_path / "missing" / name
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, ROWS)
    error = caught.value
    assert error.code == 4 and error.path == str(path)
    assert str(error) == (f"cannot write '{path}': the file could not be created (result 4, create file): "
                          f"directory '{path.parent}' does not exist")
    assert error.reason == f"directory '{path.parent}' does not exist"
    assert not os.listdir(tmp_path)


@pytest.mark.parametrize("name", ["a.bmp", "a.png"])
def test_path_is_a_directory(tmp_path, name):
    (tmp_path / name).mkdir()
    with pytest.raises(plotvane.ChartError, match=r"\(result 4, create file\): '.*' is a directory") as caught:
        plotvane.draw(tmp_path / name, ROWS)
    assert caught.value.code == 4
    assert os.listdir(tmp_path) == [name]


def test_picture_too_large_for_bmp(tmp_path):
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.render(ROWS, format="bmp", size=(100000, 100000))
    assert caught.value.code == 2 and caught.value.path is None
    assert str(caught.value) == "the picture is too large for a BMP file (result 2, image size)"
    with pytest.raises(plotvane.ChartError, match="a PNG holds at most 1000000 pixels a side") as caught:
        plotvane.draw(tmp_path / "a.png", ROWS, size=(100000, 100000))
    assert caught.value.code == 2 and not os.listdir(tmp_path)


def run_python(code: str, **environment: str) -> subprocess.CompletedProcess:
    package_root = os.path.dirname(os.path.dirname(plotvane.__file__))
    env = dict(os.environ, PYTHONPATH=package_root, **environment)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


def test_a_bmp_without_memory_for_its_bytes_is_a_chart_error():
    """A BMP's bytes are made before it is drawn; when there is no memory for them the
    core is still asked, and its out-of-memory result is the error, as for any picture."""
    code = ("import resource, plotvane\n"
            "chart = plotvane.Chart([[1, 2, 3]], size=(20000, 20000))\n"
            "used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()\n"
            "resource.setrlimit(resource.RLIMIT_AS, (used + (300 << 20), resource.getrlimit(resource.RLIMIT_AS)[1]))\n"
            "try:\n"
            "    chart.to_bytes('bmp')\n"
            "except plotvane.ChartError as error:\n"
            "    print(error.code)\n")
    done = run_python(code)
    assert (done.returncode, done.stdout) == (0, "3\n"), done.stderr


@pytest.mark.parametrize("library", ["/nonexistent/libplotvane_front.so.1", "/etc/hostname", "PLOTVANE_LIBRARY"])
def test_unloadable_library_is_an_import_error_naming_it(library):
    """The public library is not the core: it lacks the core's functions."""
    library = os.environ[library] if library.isupper() else library
    done = run_python("import plotvane", PLOTVANE_FRONT_LIBRARY=library)
    assert done.returncode != 0
    assert "ImportError: plotvane cannot load its core library" in done.stderr
    assert library in done.stderr


@pytest.mark.parametrize("where", ["missing/a.png", "directory.png"])
def test_a_png_that_cannot_be_created_is_refused_before_drawing(tmp_path, where):
    (tmp_path / "directory.png").mkdir()
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(tmp_path / where, ROWS)
    assert caught.value.code == 4
    assert os.listdir(tmp_path) == ["directory.png"]


# (table, options, the command's warning)
WARNED = {
    "columns a type does not draw": (
        [[1, 2, 3, 4]], {}, "the table has 4 columns; an overlap chart draws only the first 3"),
    "values beyond the axis": ([[3e9, 1, 2]], {}, "values beyond +-2147483647 do not fit the value axis"),
    "labels cut": ([[1, 2, 3]] * 200, {},
                   "the category labels are cut to their middle digits"),
    "more colours than series": ([[1, 2]], {"kind": "side", "colors": ["red", "blue", "navy"]},
                                 "3 colours given but only 2 series are drawn; the rest are ignored"),
}


@pytest.mark.parametrize("table,options,words", WARNED.values(), ids=WARNED.keys())
def test_the_command_warnings_are_warnings(tmp_path, table, options, words):
    with pytest.warns(plotvane.ChartWarning, match=re.escape(words)) as caught:
        plotvane.draw(tmp_path / "a.png", table, **options)
    assert (tmp_path / "a.png").exists()
    assert caught[0].filename == __file__  # shown at the caller's line


def test_no_warning_for_a_plain_chart(tmp_path, recwarn):
    plotvane.draw(tmp_path / "a.png", ROWS)
    assert not recwarn.list


LONG_NAME = "x" * 252 + ".bmp"  # 256 bytes: past a file name's 255


@pytest.mark.parametrize("format", ["bmp", "png"])
@pytest.mark.parametrize("target,code,reason", [
    ("/dev/full", 5, "No space left on device"),
    (LONG_NAME, 4, "File name too long"),
], ids=["/dev/full", "256-byte name"])
def test_a_failed_write_says_the_system_reason(tmp_path, format, target, code, reason):
    if target == "/dev/full" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    path = tmp_path / target if target == LONG_NAME else pathlib.Path(target)
    if format == "png":
        if target == LONG_NAME:
            path = tmp_path / ("x" * 252 + ".png")
        else:
            (tmp_path / "full.png").symlink_to(target)
            path = tmp_path / "full.png"
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, ROWS)
    assert caught.value.code == code
    assert caught.value.reason == reason, str(caught.value)
