"""Pictures in memory: the library's own bytes, through a file that has no name, and
nothing left in any directory, whichever way the picture came and however the process
ended."""
from __future__ import annotations

import os
import signal
import subprocess
import sys
import tempfile
import threading

import pytest

import plotvane
from plotvane import _files
from conftest import PALETTE, WHITE, chart_to_bmp

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, 10.5, -1.5], [14.0, None, 6.0]]
MISSING = 1.7976931348623157e308
SHM = "/dev/shm"


def ours(names):
    """Entries a picture could have left: the library's temporary names and ours."""
    return {n for n in names if "plotvane" in n or n.endswith((".tmp", ".bmp", ".png"))}


@pytest.fixture
def nothing_left(tmp_path, monkeypatch):
    """An empty directory for the tempfile module, and this thread's memory file
    dropped, so each test starts from no file at all; afterwards neither it nor
    /dev/shm may hold anything new."""
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(temporary))
    monkeypatch.setattr(_files, "_spare", threading.local())
    before = ours(os.listdir(SHM)) if os.path.isdir(SHM) else set()
    yield temporary
    assert not os.listdir(temporary)
    if os.path.isdir(SHM):
        assert ours(os.listdir(SHM)) <= before


def library_file(tmp_path, table, size=(640, 480), **arguments) -> bytes:
    """The BMP file ChartToBmp writes when called directly."""
    rows, cols = len(table), len(table[0])
    values = [MISSING if v is None else v for row in table for v in row] + [MISSING]
    path = tmp_path / "direct.bmp"
    assert chart_to_bmp(os.fsencode(path), values, rows, cols, colors=[WHITE, *PALETTE], size=size, **arguments) == 0
    data = path.read_bytes()
    path.unlink()
    return data


# Sizes around what a thread keeps between pictures: a larger picture after a smaller
# one, a smaller after a larger (the file is longer than the picture then), rows
# padded to four bytes, and one past the limit.
SIZES = [(640, 480), (333, 201), (1920, 1080), (200, 100), (2600, 2200), (640, 480)]


def test_render_is_the_file_the_library_writes(nothing_left, tmp_path):
    for size in SIZES:
        assert plotvane.render(SALES, format="bmp", size=size, title="x") == \
            library_file(tmp_path, SALES, size=size, title=b"x")


def memory_files():
    """Sizes of this process's memory files made by the package."""
    sizes = []
    for name in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{name}").startswith("/memfd:plotvane"):
                sizes.append(os.fstat(int(name)).st_size)
        except OSError:
            pass
    return sizes


def test_a_thread_keeps_one_memory_file_and_no_large_one(nothing_left):
    before = memory_files()  # those of other threading.local objects, kept by the fixture

    def made():
        now = memory_files()
        for size in before:
            now.remove(size)
        return now

    plotvane.render(SALES, format="bmp")
    assert made() == [plotvane._png.size_of_bmp(640, 480)]
    plotvane.render(SALES, format="bmp", size=(2600, 2200))
    assert made() == []
    # A thread's file goes with the thread.
    threads = [threading.Thread(target=plotvane.render, args=(SALES,)) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert made() == []


def test_the_picture_goes_to_a_memory_file_named_by_its_descriptor(nothing_left, monkeypatch):
    chart = plotvane.Chart(SALES)
    seen = []
    real = chart._call

    def watching(path: bytes, colors=None) -> int:
        seen.append((path, os.readlink(path)))
        return real(path, colors)

    monkeypatch.setattr(chart, "_call", watching)
    chart.to_bytes("png")
    chart.to_bytes("bmp")
    assert len(seen) == 2 and seen[0] == seen[1]
    path, target = seen[0]
    assert path.startswith(b"/proc/self/fd/") and target.startswith(b"/memfd:plotvane")


def without_memfd(monkeypatch):
    monkeypatch.delattr(os, "memfd_create")


def refusing(prefixes):
    def install(monkeypatch, chart):
        real = chart._call

        def call(path: bytes, colors=None) -> int:
            return 4 if path.startswith(prefixes) else real(path, colors)

        monkeypatch.setattr(chart, "_call", call)
    return install


# How the system falls short, and the route the picture then takes.
ROUTES = {
    "no memfd_create": (without_memfd, None, b"/dev/fd/"),
    "no /proc": (None, refusing((b"/proc/", b"/dev/fd/")), None),  # the temporary directory
}


@pytest.mark.parametrize("system,library,taken", ROUTES.values(), ids=ROUTES.keys())
def test_fallbacks_give_the_same_bytes(nothing_left, monkeypatch, system, library, taken):
    chart = plotvane.Chart(SALES, grid=4)
    expected = chart.to_bytes("bmp"), chart.to_bytes("png")
    monkeypatch.setattr(_files, "_spare", threading.local())
    if system:
        system(monkeypatch)
    if library:
        library(monkeypatch, chart)
    paths = []
    real = chart._call
    monkeypatch.setattr(chart, "_call", lambda path, colors=None: paths.append(path) or real(path, colors))
    taken = taken or os.fsencode(nothing_left)
    for format, picture in zip(["bmp", "png"], expected):
        assert chart.to_bytes(format) == picture
        assert paths[-1].startswith(taken), paths


def run(code: str, *, prefix=(), **environment) -> subprocess.CompletedProcess:
    package_root = os.path.dirname(os.path.dirname(plotvane.__file__))
    env = dict(os.environ, PYTHONPATH=package_root, **environment)
    return subprocess.run([*prefix, sys.executable, "-c", code], env=env, capture_output=True, timeout=120)


@pytest.mark.skipif(os.geteuid() != 0 or not os.path.exists("/usr/bin/unshare"), reason="needs root and unshare")
def test_without_proc_a_temporary_directory_is_used_and_removed(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    code = ("import sys, plotvane; sys.stdout.buffer.write(plotvane.render([[1, 2, 3], [4, 5, 6]], format='bmp'))")
    done = run(code, prefix=["/usr/bin/unshare", "-m", "/bin/sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"'],
               TMPDIR=str(temporary))
    if done.returncode != 0 and b"mount" in done.stderr:
        pytest.skip(done.stderr.decode())
    assert done.returncode == 0, done.stderr
    assert done.stdout == plotvane.render([[1, 2, 3], [4, 5, 6]], format="bmp")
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


def test_a_forked_child_draws_into_its_own_memory_file(nothing_left):
    """The parent's memory file is inherited through fork; were it shared, the two
    processes' pictures would be written over each other."""
    small = plotvane.Chart(SALES, size=(300, 200))
    large = plotvane.Chart(SALES * 5, kind="side", size=(900, 700), title="large")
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
