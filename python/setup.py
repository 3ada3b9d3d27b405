# SPDX-License-Identifier: MIT
# The package and its core library; see plotvane_build.py.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plotvane_build  # noqa: E402

plotvane_build.build(".")
