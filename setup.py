# SPDX-License-Identifier: MIT
# The Python package (python/plotvane) and its core library; see python/plotvane_build.py.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "python"))
import plotvane_build  # noqa: E402

plotvane_build.build("python")
