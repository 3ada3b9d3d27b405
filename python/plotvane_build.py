# SPDX-License-Identifier: MIT
"""Building the package with setuptools: the package's files and, beside them, its core
library libplotvane_front.so, built by CMake from the project's sources (or taken as
built from PLOTVANE_CORE_PREBUILT), in a wheel tagged for the platform.

Used by setup.py here and at the project's root, so that `pip install .` and
`python3 -m build --no-isolation --wheel` work from either.
"""
from __future__ import annotations

import os
import shutil
import subprocess
from typing import Any, List, Tuple

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORE = "libplotvane_front.so"


def core_library() -> str:
    """The core to ship: the one PLOTVANE_CORE_PREBUILT names, or one built now."""
    prebuilt = os.environ.get("PLOTVANE_CORE_PREBUILT")
    if prebuilt:
        if not os.path.isfile(prebuilt):
            raise SystemExit(f"PLOTVANE_CORE_PREBUILT names no file: {prebuilt}")
        return prebuilt
    if not os.path.isfile(os.path.join(ROOT, "CMakeLists.txt")):
        raise SystemExit("the package's core is built from the Plotvane source tree, which is not here; "
                         "set PLOTVANE_CORE_PREBUILT to a built " + CORE)
    build = os.environ.get("PLOTVANE_CORE_BUILD_DIR", os.path.join(ROOT, "build", "python"))
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DPLOTVANE_BUILD_TESTS=OFF",
                    "-DPLOTVANE_INSTALL_PYTHON=OFF"], check=True)
    # Every processor, unless CMake's own CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 2)]
    subprocess.run(["cmake", "--build", build, "--target", "plotvane_front", *jobs], check=True)
    return os.path.join(build, "cli", "front", CORE)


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
    setup(package_dir={"": package_dir}, packages=["plotvane"], package_data={"plotvane": ["py.typed"]},
          distclass=NativeDistribution, cmdclass={"build_py": BuildWithCore, "bdist_wheel": PlatformWheel})
