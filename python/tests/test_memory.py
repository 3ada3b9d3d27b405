# SPDX-License-Identifier: MIT
"""Pictures in memory: the library's own bytes, with no file on the way, and nothing
left in any directory or among the descriptors, however the process ended."""
from __future__ import annotations

import os
import signal
import subprocess
import sys
import tempfile

import pytest

import plotvane
from conftest import PALETTE, WHITE, chart_to_bmp

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, 10.5, -1.5], [14.0, None, 6.0]]
MISSING = 1.7976931348623157e308
SHM = "/dev/shm"
FIXED = dict(label_step=1, grid=0, y_step=10)


def ours(names):
    """Entries a picture could have left: the library's temporary names and ours."""
    return {n for n in names if "plotvane" in n or n.endswith((".tmp", ".bmp", ".png"))}


def descriptors():
    return sorted(os.listdir("/proc/self/fd"))


@pytest.fixture
def nothing_left(tmp_path, monkeypatch):
    """An empty temporary directory for this process; afterwards neither it nor
    /dev/shm may hold anything new, and no descriptor may stay open."""
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(temporary))
    monkeypatch.setenv("TMPDIR", str(temporary))
    before = ours(os.listdir(SHM)) if os.path.isdir(SHM) else set()
    open_before = descriptors()
    yield temporary
    assert not os.listdir(temporary)
    if os.path.isdir(SHM):
        assert ours(os.listdir(SHM)) <= before
    assert descriptors() == open_before


def library_file(tmp_path, table, size=(640, 480), **arguments) -> bytes:
    """The BMP file ChartToBmp writes when called directly."""
    rows, cols = len(table), len(table[0])
    values = [MISSING if v is None else v for row in table for v in row] + [MISSING]
    path = tmp_path / "direct.bmp"
    assert chart_to_bmp(os.fsencode(path), values, rows, cols, colors=[WHITE, *PALETTE], size=size,
                        y_step=10, **arguments) == 0
    data = path.read_bytes()
    path.unlink()
    return data


# Sizes around one another: a larger picture after a smaller one, a smaller after a
# larger, rows padded to four bytes.
SIZES = [(640, 480), (333, 201), (1920, 1080), (200, 100), (2600, 2200), (640, 480)]


def test_render_is_the_file_the_library_writes(nothing_left, tmp_path):
    for size in SIZES:
        assert plotvane.render(SALES, format="bmp", size=size, title="x", **FIXED) == \
            library_file(tmp_path, SALES, size=size, title=b"x")


def test_a_failed_render_leaves_nothing(nothing_left):
    with pytest.raises(plotvane.ChartError):
        plotvane.render(SALES, format="bmp", size=(100000, 100000))
    with pytest.raises(ValueError):
        plotvane.render(SALES, grid=500)


def run(code: str, *, prefix=(), **environment) -> subprocess.CompletedProcess:
    package_root = os.path.dirname(os.path.dirname(plotvane.__file__))
    env = dict(os.environ, PYTHONPATH=package_root, **environment)
    return subprocess.run([*prefix, sys.executable, "-c", code], env=env, capture_output=True, timeout=120)


@pytest.mark.skipif(os.geteuid() != 0 or not os.path.exists("/usr/bin/unshare"), reason="needs root and unshare")
def test_without_proc_the_picture_is_made_in_memory_and_leaves_nothing(tmp_path):
    """The picture stays in memory from the drawing to the bytes returned: a system
    without /proc renders both formats all the same, and no file is made."""
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    code = ("import sys, plotvane\n"
            "for f in ('bmp', 'png'): print(f, plotvane.render([[1, 2, 3], [4, 5, 6]], format=f)[:2])\n")
    done = run(code, prefix=["/usr/bin/unshare", "-m", "/bin/sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"'],
               TMPDIR=str(temporary))
    if done.returncode != 0 and b"mount" in done.stderr:
        pytest.skip(done.stderr.decode())
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"bmp b'BM'\npng b'\\x89P'\n"
    assert not os.listdir(temporary)


def test_a_process_killed_while_drawing_leaves_nothing(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    before = ours(os.listdir(SHM)) if os.path.isdir(SHM) else set()
    code = ("import sys, plotvane\n"
            "chart = plotvane.Chart([[i % 7, i % 5, i % 3] for i in range(5000)], size=(3000, 2000))\n"
            "chart.to_bytes('bmp'); print('drawing', flush=True)\n"
            "while True: chart.to_bytes('png')\n")
    package_root = os.path.dirname(os.path.dirname(plotvane.__file__))
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                             env=dict(os.environ, PYTHONPATH=package_root, TMPDIR=str(temporary)))
    try:
        assert child.stdout.readline() == b"drawing\n"
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
    assert not os.listdir(temporary)
    if os.path.isdir(SHM):
        assert ours(os.listdir(SHM)) <= before


def test_a_forked_child_draws_its_own_pictures(nothing_left):
    small = plotvane.Chart(SALES, size=(300, 200))
    large = plotvane.Chart(SALES * 5, kind="side", size=(900, 700), title="large", columns=[0, 1])
    expected_small, expected_large = small.to_bytes("bmp"), large.to_bytes("bmp")
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: draws while the parent does, and says whether all came right
        os.close(read_end)
        good = all(large.to_bytes("bmp") == expected_large for _ in range(40))
        os.write(write_end, b"1" if good else b"0")
        os._exit(0)
    os.close(write_end)
    try:
        assert all(small.to_bytes("bmp") == expected_small for _ in range(40))
        assert os.read(read_end, 1) == b"1"
    finally:
        os.close(read_end)
        os.waitpid(pid, 0)
