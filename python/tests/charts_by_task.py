# SPDX-License-Identifier: MIT
"""The pattern for drawing many charts on a Dask cluster (see docs/python.md): one
task a partition of a long table, many charts a task; each chart's failure is its
result, so that one bad chart does not lose the others."""
from __future__ import annotations

import os
from typing import Any

import plotvane

KINDS = ("overlap", "side", "stacked")


def chart_options(key: int) -> dict:
    return dict(kind=KINDS[key % 3], title=f"chart {key}", size=(240, 160))


def draw_partition(part: Any, folder: str) -> Any:
    """The charts of a partition, a DataFrame indexed by chart: each chart's rows are
    its table. Even charts come back as PNG bytes, odd ones are written as files into
    `folder` (None comes back); a chart that cannot be drawn gives its ChartError."""
    import pandas as pd

    results = {}
    for key, rows in part.groupby(level=0, sort=False):
        key = int(key)
        try:
            if key % 2 == 0:
                results[key] = plotvane.render(rows, **chart_options(key))
            else:
                target = folder if key != 4321 else os.path.join(folder, "no such folder")
                plotvane.draw(os.path.join(target, f"{key}.png"), rows, **chart_options(key))
                results[key] = None
        except plotvane.ChartError as error:
            results[key] = error
    return pd.Series(results, dtype=object)
