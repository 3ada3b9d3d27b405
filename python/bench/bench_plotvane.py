# SPDX-License-Identifier: MIT
"""The Python package against matplotlib, in one process, and on threads.

    PLOTVANE_FRONT_LIBRARY=.../libplotvane_front.so.1 PLOTVANE_FLOOR_LIBRARY=.../libplotvane_floor_call.so \
        python3 bench_plotvane.py [--dir DIR] [--repetitions N] [--threads N] [--min-time SECONDS]

One chart of 50 rows: two overlapping bar series and a line with circle markers, a
title, axis titles and a horizontal grid, 640 x 480, drawn by plotvane.draw and by
matplotlib's Agg backend (a new figure each time, as each draw builds its chart),
into files of DIR (the file system weighs on both; plotvane syncs what it replaces,
matplotlib does not) and into memory. Every figure is the median of the repetitions,
each timing as many calls as fill the minimum time. Then 1280x960 pictures on one
thread and on --threads threads: the package's PNG and BMP, to bytes and to new files,
against the floor (a plain C function through ctypes that fills the raster and writes
a new BMP file, bench/floor_call.cpp), timed in turn over rounds, and each one's
scaling as a share of the floor's (the median of the rounds' shares).
"""
from __future__ import annotations

import argparse
import ctypes
import io
import math
import os
import random
import statistics
import sys
import tempfile
import threading
import time
from typing import Callable, Dict, List

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import plotvane  # noqa: E402

try:  # as where charts are made of data
    import numpy  # noqa: F401
except ImportError:
    pass


def table(rows: int = 50) -> List[List[float]]:
    """A slow wave with some noise, all positive, as the other benchmarks draw."""
    rng = random.Random(12345)
    return [[round(50 + 40 * math.sin(r * 0.07 + c) + rng.randrange(1700) / 100, 2) for c in range(3)]
            for r in range(rows)]


OPTIONS = dict(kind="overlap", size=(640, 480), title="Fifty rows", x_title="Row", y_title="Value",
               grid=5, y_step=20)


def matplotlib_chart(data: List[List[float]], target) -> None:
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(6.4, 4.8), dpi=100)
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    x = range(1, len(data) + 1)
    axes.bar(x, [r[0] for r in data], width=0.7, color="#4878B0")
    axes.bar(x, [r[1] for r in data], width=0.35, color="#F0A030")
    axes.plot(x, [r[2] for r in data], color="#C03030", marker="o", markersize=3, linewidth=1)
    axes.set_title("Fifty rows")
    axes.set_xlabel("Row")
    axes.set_ylabel("Value")
    axes.grid(axis="y", color="grey")
    figure.savefig(target, format="png")


def seconds_per_call(call: Callable[[], object], repetitions: int, min_time: float) -> float:
    call()  # warms caches, the font and the imports
    count, elapsed = 1, 0.0
    while True:
        start = time.perf_counter()
        for _ in range(count):
            call()
        elapsed = time.perf_counter() - start
        if elapsed >= min_time / 4:
            break
        count *= 2
    count = max(1, int(count * min_time / max(elapsed, 1e-9)))
    samples = []
    for _ in range(repetitions):
        start = time.perf_counter()
        for _ in range(count):
            call()
        samples.append((time.perf_counter() - start) / count)
    return statistics.median(samples)


def charts_per_second(threads: int, work: Callable[[int, int], object], per_thread: int, repetitions: int) -> float:
    def run() -> float:
        barrier = threading.Barrier(threads + 1)

        def worker(w: int) -> None:
            barrier.wait()
            for i in range(per_thread):
                work(w, i)

        pool = [threading.Thread(target=worker, args=(w,)) for w in range(threads)]
        for t in pool:
            t.start()
        barrier.wait()
        start = time.perf_counter()
        for t in pool:
            t.join()
        return threads * per_thread / (time.perf_counter() - start)

    run()
    return statistics.median(run() for _ in range(repetitions))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", help="where the pictures are written (default: a new temporary directory)")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--min-time", type=float, default=0.3)
    args = parser.parse_args()
    directory = args.dir or tempfile.mkdtemp(prefix="plotvane-pybench-")
    os.makedirs(directory, exist_ok=True)
    data = table()
    chart = plotvane.Chart(data, **OPTIONS)
    path = lambda name: os.path.join(directory, name)  # noqa: E731

    def timed(call: Callable[[], object]) -> float:
        return seconds_per_call(call, args.repetitions, args.min_time)

    print(f"== Python: plotvane {plotvane.__version__} ({plotvane.library_path}) against matplotlib, "
          f"50 rows x 3 columns, 640x480, into {directory}; NumPy {'imported' if 'numpy' in sys.modules else 'absent'}")
    def new_file(draw: Callable[[str], object], name: str) -> Callable[[], None]:
        # Each picture a new file, as in a fresh output directory: removed again at once.
        def call() -> None:
            draw(path(name))
            os.unlink(path(name))
        return call

    times: Dict[str, float] = {
        "plotvane.draw, BMP, new file": timed(new_file(lambda p: plotvane.draw(p, data, **OPTIONS), "n.bmp")),
        "plotvane.draw, BMP, replacing a file": timed(lambda: plotvane.draw(path("p.bmp"), data, **OPTIONS)),
        "plotvane.draw, PNG, new file": timed(new_file(lambda p: plotvane.draw(p, data, **OPTIONS), "n.png")),
        "plotvane.draw, PNG, replacing a file": timed(lambda: plotvane.draw(path("p.png"), data, **OPTIONS)),
        "plotvane.render, PNG in memory": timed(lambda: plotvane.render(data, **OPTIONS)),
        "plotvane.render, BMP in memory": timed(lambda: plotvane.render(data, format="bmp", **OPTIONS)),
        "the core alone, BMP into /dev/null": timed(lambda: chart._call(b"/dev/null", None)),
        "matplotlib Agg savefig, PNG, new file": timed(new_file(lambda p: matplotlib_chart(data, p), "m-new.png")),
        "matplotlib Agg savefig, PNG, over a file": timed(lambda: matplotlib_chart(data, path("m.png"))),
        "matplotlib Agg savefig, PNG in memory": timed(lambda: matplotlib_chart(data, io.BytesIO())),
    }
    for name, seconds in times.items():
        print(f"  {name:<44} {seconds * 1000:8.2f} ms")

    print("\n  in process, matplotlib's time as a multiple of plotvane's        goal")
    for label, theirs, ours, goal in [
        ("PNG in memory", "matplotlib Agg savefig, PNG in memory", "plotvane.render, PNG in memory", 80),
        ("PNG, new file", "matplotlib Agg savefig, PNG, new file", "plotvane.draw, PNG, new file", None),
        ("PNG, over a file (plotvane syncs it)", "matplotlib Agg savefig, PNG, over a file",
         "plotvane.draw, PNG, replacing a file", None),
    ]:
        ratio = times[theirs] / times[ours]
        verdict = "" if goal is None else f"  >= {goal}x: {'met' if ratio >= goal else 'NOT met'}"
        print(f"  {label:<44} {ratio:8.1f}x{verdict}")

    n = args.threads
    floor_scaling(directory, data, n, args.repetitions)
    return 0


def floor_scaling(directory: str, data: List[List[float]], n: int, repetitions: int) -> None:
    """1280x960 pictures on 1 thread and on n: the package's to bytes and to new files,
    PNG and BMP, against the floor through ctypes writing new BMP files."""
    named = os.environ.get("PLOTVANE_FLOOR_LIBRARY")
    if not named:
        print("\n  (PLOTVANE_FLOOR_LIBRARY unset: no floor to scale against)")
        return
    floor = ctypes.CDLL(named).PlotvaneFloorBmp
    floor.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    floor.restype = ctypes.c_int
    rename = 1  # a temporary file renamed into place: a new file, as the package writes it
    chart = plotvane.Chart(data, **{**OPTIONS, "size": (1280, 960)})

    def new(write: Callable[[str], object], extension: str) -> Callable[[int, int], None]:
        def work(w: int, i: int) -> None:
            name = os.path.join(directory, f"s{w}-{i}.{extension}")
            write(name)
            os.unlink(name)
        return work

    floor_label = "the floor through ctypes, BMP file"
    works = {
        floor_label: new(lambda p: floor(os.fsencode(p), 1280, 960, rename), "bmp"),
        "plotvane.draw, BMP file": new(lambda p: plotvane.draw(p, data, **{**OPTIONS, "size": (1280, 960)}), "bmp"),
        "plotvane.draw, PNG file": new(lambda p: plotvane.draw(p, data, **{**OPTIONS, "size": (1280, 960)}), "png"),
        "plotvane.render, BMP bytes": lambda w, i: plotvane.render(data, format="bmp", **{**OPTIONS, "size": (1280, 960)}),
        "plotvane.render, PNG bytes": lambda w, i: plotvane.render(data, format="png", **{**OPTIONS, "size": (1280, 960)}),
        "Chart.to_bytes, BMP": lambda w, i: chart.to_bytes("bmp"),
    }
    # Rounds of every timing in turn (each work on one thread and on n), so that the
    # machine's drift hits all alike; each round gives each work's share of the floor's
    # scaling, and the medians of the rounds are shown.
    rounds = max(5, repetitions)
    rates: Dict[str, List[List[float]]] = {label: [[], []] for label in works}
    shares: Dict[str, List[float]] = {label: [] for label in works if label != floor_label}
    for _ in range(rounds):
        scaling: Dict[str, float] = {}
        for label, work in works.items():
            one = charts_per_second(1, work, 30, 1)
            many = charts_per_second(n, work, 30, 1)
            rates[label][0].append(one)
            rates[label][1].append(many)
            scaling[label] = many / one
        for label in shares:
            shares[label].append(scaling[label] / scaling[floor_label])
    print(f"\n  1280x960 pictures a second, 1 thread against {n} threads, median of {rounds} rounds"
          f"{'':8}share of the floor's scaling (goal >= 0.8)")
    for label, (ones, manys) in rates.items():
        one, many = statistics.median(ones), statistics.median(manys)
        line = f"  {label:<38} {one:8.0f} /s {many:8.0f} /s {many / one:6.1f}x"
        if label in shares:
            share = statistics.median(shares[label])
            line += (f"   {share:5.2f} {'met' if share >= 0.8 else 'NOT met'}"
                     f" (rounds {min(shares[label]):.2f} to {max(shares[label]):.2f})")
        print(line)


if __name__ == "__main__":
    sys.exit(main())
