# SPDX-License-Identifier: MIT
"""Building the package with setuptools: the package's files and, beside them, its core
library libplotvane_front.so.1, built by CMake from the project's sources (or taken as
built from PLOTVANE_CORE_PREBUILT), in a wheel tagged for the platform.

Used by setup.py here and at the project's root, so that `pip install .` and
`python3 -m build --no-isolation --wheel` work from either.
"""
from __future__ import annotations

import ctypes
import os
import re
import shutil
import subprocess
from typing import Any, List, Optional, Tuple

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORE = "libplotvane_front.so.1"
VERSION_HEADER = os.path.join("python", "native", "generated", "front_version.h")


def _prebuilt() -> Optional[str]:
    prebuilt = os.environ.get("PLOTVANE_CORE_PREBUILT")
    if prebuilt and not os.path.isfile(prebuilt):
        raise SystemExit(f"PLOTVANE_CORE_PREBUILT names no file: {prebuilt}")
    return prebuilt or None


def _configured() -> str:
    """The build tree of the core, configured by CMake (once: a second run finds it)."""
    if not os.path.isfile(os.path.join(ROOT, "CMakeLists.txt")):
        raise SystemExit("the package's core is built from the Plotvane source tree, which is not here; "
                         "set PLOTVANE_CORE_PREBUILT to a built " + CORE)
    build = os.environ.get("PLOTVANE_CORE_BUILD_DIR", os.path.join(ROOT, "build", "python"))
    if not os.path.isfile(os.path.join(build, VERSION_HEADER)):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DPLOTVANE_BUILD_TESTS=OFF",
                        "-DPLOTVANE_INSTALL_PYTHON=OFF"], check=True)
    return build


def version() -> str:
    """The project's version: the one CMake wrote into the build tree at configure, or
    the one the prebuilt core was made with."""
    prebuilt = _prebuilt()
    if prebuilt:
        function = ctypes.CDLL(os.path.abspath(prebuilt)).PlotvaneFrontVersion
        function.restype = ctypes.c_char_p
        return str(function().decode())
    with open(os.path.join(_configured(), VERSION_HEADER), encoding="utf-8") as header:
        found = re.search(r'#define PLOTVANE_FRONT_VERSION "([^"]+)"', header.read())
    if found is None:
        raise SystemExit("the configured build tree holds no version")
    return found.group(1)


def core_library() -> str:
    """The core to ship: the one PLOTVANE_CORE_PREBUILT names, or one built now."""
    prebuilt = _prebuilt()
    if prebuilt:
        return prebuilt
    build = _configured()
    # Every processor, unless CMake's own CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 2)]
    subprocess.run(["cmake", "--build", build, "--target", "plotvane_front", *jobs], check=True)
    return os.path.join(build, "python", "native", CORE)


class BuildWithCore(build_py):
    def run(self) -> None:
        super().run()
        target = os.path.join(self.build_lib, "plotvane", CORE)
        shutil.copyfile(core_library(), target)
        os.chmod(target, 0o755)

    def get_outputs(self, include_bytecode: Any = True) -> List[str]:
        return [*super().get_outputs(include_bytecode), os.path.join(self.build_lib, "plotvane", CORE)]


class NativeDistribution(Distribution):
    """Holds a native library: installed into the platform's site directory."""

    def has_ext_modules(self) -> bool:
        return True


class PlatformWheel(bdist_wheel):
    """The package holds a native library but no extension module: any Python 3, this
    platform only."""

    def get_tag(self) -> Tuple[str, str, str]:
        _, _, platform = super().get_tag()
        return "py3", "none", platform


def build(package_dir: str) -> None:
    setup(version=version(), package_dir={"": package_dir}, packages=["plotvane"], package_data={"plotvane": ["py.typed"]},
          distclass=NativeDistribution, cmdclass={"build_py": BuildWithCore, "bdist_wheel": PlatformWheel})
