# SPDX-License-Identifier: MIT
"""The installed package loads the core library installed beside it, wherever the prefix."""
from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

BUILD = os.environ.get("PLOTVANE_BUILD_DIR")


@pytest.mark.skipif(not BUILD or not shutil.which("cmake"), reason="needs PLOTVANE_BUILD_DIR, a configured build tree")
@pytest.mark.parametrize("how", ["prefix", "destdir"])
def test_installed_package_draws_with_its_own_library(tmp_path, how):
    stage = tmp_path / "stage"
    command = ["cmake", "--install", BUILD]
    env = {k: v for k, v in os.environ.items() if k not in ("PLOTVANE_LIBRARY", "PLOTVANE_FRONT_LIBRARY")}
    if how == "prefix":
        command += ["--prefix", str(stage / "moved")]
    else:
        env["DESTDIR"] = str(stage)
    subprocess.run(command, env=env, check=True, capture_output=True)
    (package,) = stage.glob("**/plotvane/__init__.py")
    env["PYTHONPATH"] = str(package.parent.parent)
    picture = tmp_path / "a.png"
    code = f"import plotvane; plotvane.draw({str(picture)!r}, [[1, 2, 3], [4, 5, 6]]); print(plotvane.library_path)"
    done = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    loaded = pathlib.Path(done.stdout.strip())
    assert loaded == package.parent / "libplotvane_front.so.1" and stage in loaded.parents
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


def test_the_core_exports_its_own_functions_only():
    """The core holds the library's code, but ChartToBmp stays the public library's."""
    import ctypes

    import plotvane

    core = ctypes.CDLL(plotvane.library_path)
    for name in ("PlotvaneFrontDraw", "PlotvaneFrontRender", "PlotvaneFrontCheck", "PlotvaneFrontRelease",
                 "PlotvaneFrontOptions"):
        assert hasattr(core, name)
    assert not hasattr(core, "ChartToBmp")
