# SPDX-License-Identifier: MIT
"""A notebook run by nbconvert shows the chart: the cell's output holds an image/png
with the chart's pixels (Debian's python3-nbconvert and python3-ipykernel)."""
from __future__ import annotations

import base64
import io
import json
import os
import subprocess
import sys

import pytest

import plotvane

nbformat = pytest.importorskip("nbformat")
pytest.importorskip("nbconvert")
pytest.importorskip("ipykernel")
Image = pytest.importorskip("PIL.Image")

CELLS = [
    "import plotvane",
    "chart = plotvane.Chart([[12, 9.5, 3], [15, 11, 4], [9, 10.5, -1.5]], title='In a notebook', size=(480, 320))\n"
    "chart",
]


def pixels(png: bytes):
    image = Image.open(io.BytesIO(png))
    assert image.format == "PNG"
    return image.size, image.convert("RGB").tobytes()


def test_a_notebook_shows_the_chart(tmp_path):
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell(source) for source in CELLS]
    notebook.metadata["kernelspec"] = {"name": "python3", "display_name": "Python 3", "language": "python"}
    path = tmp_path / "chart.ipynb"
    nbformat.write(notebook, str(path))
    home = tmp_path / "home"
    home.mkdir()
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plotvane.__file__)), HOME=str(home),
               JUPYTER_RUNTIME_DIR=str(home / "runtime"), IPYTHONDIR=str(home / "ipython"),
               JUPYTER_PLATFORM_DIRS="1")
    done = subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
                           "--ExecutePreprocessor.timeout=120", "--output", "ran.ipynb", str(path)],
                          cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    ran = json.loads((tmp_path / "ran.ipynb").read_text())
    (output,) = ran["cells"][1]["outputs"]
    assert output["output_type"] == "execute_result"
    shown = base64.b64decode(output["data"]["image/png"])
    expected = plotvane.Chart([[12, 9.5, 3], [15, 11, 4], [9, 10.5, -1.5]], title="In a notebook", size=(480, 320))
    assert pixels(shown) == pixels(expected.to_bytes("png"))
    assert pixels(shown)[0] == (480, 320)
