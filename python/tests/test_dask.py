# SPDX-License-Identifier: MIT
"""A Dask cluster of process workers draws a partitioned table of 10,000 charts,
many charts a task, into files and bytes identical to the serial run, and reports a
failing chart as ChartError for that chart while the rest are drawn."""
from __future__ import annotations

import os
import warnings

import numpy as np
import pytest

import plotvane

pd = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import charts_by_task  # noqa: E402  (a module the workers import)

CHARTS = 10_000
ROWS = 4


def long_table() -> "pd.DataFrame":
    """ROWS rows a chart, indexed by the chart's number."""
    rng = np.random.default_rng(27)
    values = rng.integers(-5, 40, size=(CHARTS * ROWS, 3)).astype(float)
    values[rng.random(values.shape) < 0.05] = np.nan
    return pd.DataFrame(values, columns=["a", "b", "c"], index=np.repeat(np.arange(CHARTS), ROWS))


def check(results, folder, serial, serial_folder):
    assert len(results) == CHARTS
    for key in range(CHARTS):
        got, expected = results[key], serial[key]
        if key == 4321:
            assert isinstance(got, plotvane.ChartError) and isinstance(expected, plotvane.ChartError)
            assert got.code == expected.code == 4
            assert got.path == os.path.join(folder, "no such folder", "4321.png")
            assert str(got) == str(expected).replace(serial_folder, folder)
            assert got.reason == expected.reason.replace(serial_folder, folder)
        elif key % 2 == 0:
            assert got == expected, key
        else:
            assert got is None
            with open(os.path.join(folder, f"{key}.png"), "rb") as drawn, \
                    open(os.path.join(serial_folder, f"{key}.png"), "rb") as alone:
                assert drawn.read() == alone.read(), key


def test_a_cluster_draws_what_the_serial_loop_draws(tmp_path):
    frame = long_table()
    serial_folder, folder = tmp_path / "serial", tmp_path / "cluster"
    serial_folder.mkdir()
    folder.mkdir()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plotvane.ChartWarning)
        serial = charts_by_task.draw_partition(frame, str(serial_folder))
    assert sum(isinstance(r, plotvane.ChartError) for r in serial) == 1

    table = dd.from_pandas(frame, npartitions=8)  # whole charts in each: the index is sorted
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) \
            as cluster, distributed.Client(cluster) as client:
        results = client.compute(
            table.map_partitions(charts_by_task.draw_partition, str(folder), meta=pd.Series(dtype=object))).result()
        check(results, str(folder), serial, str(serial_folder))
        # A chart sent whole to a worker, and its failure, arrive as they are.
        chart = plotvane.Chart([[1, 2], [3, 4]], title="sent")
        assert client.submit(chart.to_bytes, "bmp").result() == chart.to_bytes("bmp")
        future = client.submit(plotvane.draw, str(folder / "missing" / "x.bmp"), [[1]])
        with pytest.raises(plotvane.ChartError) as raised:
            future.result()
        assert raised.value.code == 4 and raised.value.reason
