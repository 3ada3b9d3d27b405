# SPDX-License-Identifier: MIT
"""Calls run without the GIL: on several threads at once, each picture as drawn alone."""
from __future__ import annotations

import os
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import plotvane


def tables(n: int):
    rng = np.random.default_rng(7)
    return [rng.uniform(-20, 80, size=(30 + i % 20, 3)).round(1) for i in range(n)]


def test_the_gil_is_released_inside_the_library(tmp_path):
    """Each call blocks inside the library, opening a FIFO that nobody reads yet. Only
    this thread opens the read ends, so it could never do so, and the test would hang,
    if a call held the GIL while it waits."""
    charts = [plotvane.Chart(t, kind=i % 3) for i, t in enumerate(tables(8))]
    fifos = [tmp_path / f"chart{i}.bmp" for i in range(len(charts))]
    for fifo in fifos:
        os.mkfifo(fifo)
    writers = [threading.Thread(target=c.save, args=(f,)) for c, f in zip(charts, fifos)]
    for writer in writers:
        writer.start()
    received = [fifo.read_bytes() for fifo in fifos]
    for writer in writers:
        writer.join()
    assert received == [c.to_bytes("bmp") for c in charts]


def test_threads_draw_what_each_call_draws_alone(tmp_path):
    charts = [plotvane.Chart(t, kind=i % 3, title=f"chart {i}", grid=5) for i, t in enumerate(tables(12))]
    alone = [c.to_bytes("bmp") for c in charts]
    alone_png = [c.to_bytes("png") for c in charts]
    jobs = [(i % len(charts), tmp_path / f"{n}.{'png' if n % 2 else 'bmp'}") for n, i in enumerate(range(96))]
    with ThreadPoolExecutor(max_workers=8) as pool:
        list(pool.map(lambda job: charts[job[0]].save(job[1]), jobs))
        in_memory = list(pool.map(lambda c: c.to_bytes("png"), charts * 4))
        # Each BMP is written straight into the bytes returned: none may share memory.
        in_memory_bmp = list(pool.map(lambda c: c.to_bytes("bmp"), charts * 4))
    for i, path in jobs:
        assert path.read_bytes() == (alone_png[i] if path.suffix == ".png" else alone[i])
    assert in_memory == alone_png * 4
    assert in_memory_bmp == alone * 4
    assert len(os.listdir(tmp_path)) == len(jobs)
