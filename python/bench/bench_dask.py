# SPDX-License-Identifier: MIT
"""Charts a second on a Dask LocalCluster of process workers against the serial loop.

    PLOTVANE_FRONT_LIBRARY=.../libplotvane_front.so.1 \\
        python3 bench_dask.py [--charts N] [--workers N] [--partitions N] [--rounds N]

A long table of --charts charts (5 rows x 3 columns each, indexed by chart), each
drawn as a 640x480 PNG into bytes: once by a loop in this process, once by
dask.dataframe's map_partitions on a cluster of --workers single-threaded process
workers, many charts a task (the table cut into --partitions partitions). The
cluster's start is not timed; sending the table and the pictures back is. Each
figure is the median of the rounds, serial and cluster timed in turn.
"""
from __future__ import annotations

import argparse
import os
import statistics
import sys
import time
import warnings

import numpy as np
import pandas as pd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import plotvane  # noqa: E402

OPTIONS = dict(kind="overlap", size=(640, 480), title="chart", grid=5)


def draw_partition(part: pd.DataFrame) -> pd.Series:
    """The PNG of each chart of the partition; a chart that fails gives its ChartError."""
    results = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plotvane.ChartWarning)
        for key, rows in part.groupby(level=0, sort=False):
            try:
                results[key] = plotvane.render(rows, **OPTIONS)
            except plotvane.ChartError as error:
                results[key] = error
    return pd.Series(results, dtype=object)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--charts", type=int, default=10_000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--partitions", type=int, default=32)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    import dask.dataframe as dd
    import distributed

    rng = np.random.default_rng(9)
    frame = pd.DataFrame(rng.integers(0, 50, size=(args.charts * 5, 3)).astype(float), columns=list("abc"),
                         index=np.repeat(np.arange(args.charts), 5))
    table = dd.from_pandas(frame, npartitions=args.partitions)
    print(f"== Dask: {args.charts} charts of 5 rows, 640x480 PNG bytes; plotvane {plotvane.__version__}, "
          f"{args.workers} process workers, {args.partitions} partitions, {os.cpu_count()} processors")
    serial_rates, cluster_rates = [], []
    with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        client.run(lambda: __import__("plotvane").render([[1]]))  # every worker's imports made
        for _ in range(args.rounds):
            start = time.perf_counter()
            serial = draw_partition(frame)
            serial_rates.append(args.charts / (time.perf_counter() - start))
            start = time.perf_counter()
            drawn = client.compute(table.map_partitions(draw_partition, meta=pd.Series(dtype=object))).result()
            cluster_rates.append(args.charts / (time.perf_counter() - start))
            if not drawn.sort_index().equals(serial.sort_index()):
                print("the cluster's pictures differ from the serial loop's")
                return 1
    one, many = statistics.median(serial_rates), statistics.median(cluster_rates)
    ratio = many / one
    print(f"  serial loop                    {one:8.0f} charts/s")
    print(f"  LocalCluster, map_partitions   {many:8.0f} charts/s   {ratio:.1f}x the serial loop"
          f"   >= 3x: {'met' if ratio >= 3 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
