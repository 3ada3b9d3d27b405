# SPDX-License-Identifier: MIT
"""pip and the wheel: the package built with Debian's setuptools and wheel, without
any registry, from the project's root and from python/, installs into a fresh virtual
environment with its core beside it and draws a chart there.

The core built by the tests' build tree is shipped as it is (PLOTVANE_CORE_PREBUILT),
so that no second build runs; the sources are copied, so that a checkout nobody may
write into builds all the same.
"""
from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import pytest

import plotvane

PYTHON_DIR = pathlib.Path(plotvane.__file__).parent.parent
ROOT = PYTHON_DIR.parent
DRAW = ("import pathlib, sys, plotvane; plotvane.draw(sys.argv[1], [[12, 9.5, 3], [15, 11, 4]]); "
        "print(pathlib.Path(plotvane.library_path).relative_to(pathlib.Path(plotvane.__file__).parent))")


def have(module: str) -> bool:
    done = subprocess.run([sys.executable, "-c", f"import {module}"], capture_output=True)
    return done.returncode == 0


pytestmark = pytest.mark.skipif(
    not all(have(m) for m in ("setuptools", "wheel", "build", "venv", "pip")) or not (ROOT / "pyproject.toml").exists(),
    reason="needs setuptools, wheel, build, venv and pip (Debian's python3-setuptools, -wheel, -build, -venv)")


def sources(tmp_path: pathlib.Path) -> pathlib.Path:
    """The project's Python build files and package, copied."""
    copy = tmp_path / "src"
    shutil.copytree(PYTHON_DIR, copy / "python",
                    ignore=shutil.ignore_patterns("tests", "bench", "__pycache__", "*.egg-info", "build", "dist"))
    for name in ("pyproject.toml", "setup.py"):
        shutil.copy(ROOT / name, copy / name)
    return copy


def environment() -> dict:
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PLOTVANE_", "PYTHON"))}
    env["PLOTVANE_CORE_PREBUILT"] = plotvane.library_path
    return env


def check_draws(python: pathlib.Path, tmp_path: pathlib.Path) -> None:
    picture = tmp_path / "chart.png"
    done = subprocess.run([str(python), "-c", DRAW, str(picture)], cwd=tmp_path, capture_output=True, text=True,
                          env=environment())
    assert done.returncode == 0, done.stderr
    assert done.stdout == "libplotvane_front.so.1\n"  # its own core, beside it
    assert picture.read_bytes() == plotvane.render([[12, 9.5, 3], [15, 11, 4]])


def test_the_wheel_installs_into_a_fresh_environment_and_draws(tmp_path):
    copy = sources(tmp_path)
    dist = tmp_path / "dist"
    built = subprocess.run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(dist),
                            str(copy / "python")], capture_output=True, text=True, env=environment())
    assert built.returncode == 0, built.stdout + built.stderr
    (wheel,) = dist.glob("*.whl")
    assert wheel.name.startswith("plotvane-1.0.0.1-py3-none-linux_")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
    assert {"plotvane/__init__.py", "plotvane/libplotvane_front.so.1", "plotvane/py.typed"} <= names
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, capture_output=True)
    installed = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "install", "--no-index", str(wheel)],
                               capture_output=True, text=True, env=environment())
    assert installed.returncode == 0, installed.stdout + installed.stderr
    check_draws(venv / "bin" / "python", tmp_path)


@pytest.mark.parametrize("where", ["root", "python"])
def test_pip_install_no_build_isolation(tmp_path, where):
    copy = sources(tmp_path)
    venv = tmp_path / "venv"
    # Debian's setuptools and wheel seen from the environment, as --no-build-isolation wants.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)], check=True)
    installed = subprocess.run(
        [sys.executable, "-m", "pip", "--python", str(venv / "bin" / "python"), "install", "--no-build-isolation",
         "--no-index", str(copy if where == "root" else copy / "python")],
        capture_output=True, text=True, env=environment())
    assert installed.returncode == 0, installed.stdout + installed.stderr
    check_draws(venv / "bin" / "python", tmp_path)
