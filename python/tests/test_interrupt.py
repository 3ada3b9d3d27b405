# SPDX-License-Identifier: MIT
"""Ctrl-C, as a notebook user pressing stop: whenever KeyboardInterrupt ends a call,
nothing is left, neither a temporary file nor a descriptor, and the picture a call
was replacing is the old one or the new one, whole."""
from __future__ import annotations

import os
import random
import signal
import subprocess
import sys
import time

import plotvane

TABLE = [[(7 * i) % 11, (5 * i) % 13, (3 * i) % 7 - 2] for i in range(40)]

CHILD = """
import os, sys, plotvane
directory, count = sys.argv[1], int(sys.argv[2])
chart = plotvane.Chart(%r, title="interrupted")
png, bmp = os.path.join(directory, "over.png"), os.path.join(directory, "over.bmp")
chart.save(png)
chart.save(bmp)
before = sorted(os.listdir("/proc/self/fd"))
print("ready", flush=True)
interrupted = 0
while interrupted < count:
    try:
        chart.save(png)
        chart.to_bytes("png")
        chart.save(bmp)
        chart.to_bytes("bmp")
        plotvane.render(%r, format="png")
    except KeyboardInterrupt:
        interrupted += 1
        print("interrupted", flush=True)
after = sorted(os.listdir("/proc/self/fd"))
print("descriptors", before == after, flush=True)
""" % (TABLE, TABLE)


def test_interrupts_at_random_moments_leave_nothing(tmp_path):
    count = 200
    directory = tmp_path / "pictures"
    directory.mkdir()
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(directory), str(count)], stdout=subprocess.PIPE, text=True,
        env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plotvane.__file__))))
    try:
        assert child.stdout.readline() == "ready\n"
        moments = random.Random(20)
        for _ in range(count):
            # Within a few of the calls' milliseconds: in the library, in the file
            # layer, between the calls, in the Python around them.
            time.sleep(moments.uniform(0, 0.006))
            child.send_signal(signal.SIGINT)
            assert child.stdout.readline() == "interrupted\n"
        assert child.stdout.readline() == "descriptors True\n"
        assert child.wait(timeout=60) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert sorted(os.listdir(directory)) == ["over.bmp", "over.png"]
    chart = plotvane.Chart(TABLE, title="interrupted")
    assert (directory / "over.png").read_bytes() == chart.to_bytes("png")
    assert (directory / "over.bmp").read_bytes() == chart.to_bytes("bmp")
