# SPDX-License-Identifier: MIT
"""PNG pictures hold the BMP's pixels; files are replaced whole or not at all, and
nothing is left behind: the command's file rules, kept by the package through its core."""
from __future__ import annotations

import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

import pytest

import plotvane
from conftest import bmp_pixels, readable_copy

Image = pytest.importorskip("PIL.Image")

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, 10.5, -1.5], [14.0, None, 6.0]]


def png_pixels(png: bytes):
    image = Image.open(io.BytesIO(png))
    # A picture of few colours is written with a palette of them.
    assert image.format == "PNG" and image.mode in ("RGB", "P")
    data = image.convert("RGB").tobytes()
    width, height = image.size
    return width, height, [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]


# Whatever the colours (plain, system colours, palette indexes: entries of the
# default palette, 3 olive, 9 sky blue, 16 blue), a PNG holds the BMP's pixels.
PICTURES = {
    "640x480": {},
    "odd width, padded rows": {"kind": "stacked", "size": (333, 201), "title": "Odd width"},
    "raised to 200x100": {"size": (10, 10)},
    "every colour different": {
        "colors": ["#ff0000", (0, 0, 255), "#123456"], "background": "#fedcba", "marker": "square",
        "title": "Red, blue", "x_title": "x", "y_title": "y", "grid": 7},
    "palette indexes": {"colors": [0x01000003, 0x01000010, 0x0200FF80], "background": 0x01000009},
    "palette-relative colours": {"colors": [0x020000FF, 0x02FF0000, 0x0200FF80], "background": 0x02F0E0D0},
    "system colour": {"kind": "side", "background": 0x80000001, "colors": ["#ff0000", "#0000ff"]},
    "stacked, ten colours": {"kind": 2, "colors": ["#%02x%02x%02x" % (25 * i, 255 - 20 * i, 9 * i) for i in range(10)]},
}
WIDE = [[(7 * r + 3 * c) % 11 - 2 for c in range(10)] for r in range(12)]


@pytest.mark.parametrize("options", PICTURES.values(), ids=PICTURES.keys())
def test_png_has_the_pixels_of_the_bmp(options):
    table = WIDE if options.get("kind") == 2 else SALES
    assert png_pixels(plotvane.render(table, **options)) == bmp_pixels(plotvane.render(table, format="bmp", **options))


def test_draw_png_and_repr_png_are_the_rendered_picture(tmp_path):
    for name in ["chart.png", "CHART.PNG"]:
        plotvane.draw(tmp_path / name, SALES, grid=5)
        assert png_pixels((tmp_path / name).read_bytes()) == png_pixels(plotvane.render(SALES, grid=5))
    assert png_pixels(plotvane.Chart(SALES, grid=5)._repr_png_()) == png_pixels(plotvane.render(SALES, grid=5))
    assert sorted(os.listdir(tmp_path)) == ["CHART.PNG", "chart.png"]


def test_a_name_without_extension_is_a_bmp(tmp_path):
    plotvane.draw(tmp_path / "chart", SALES)
    assert (tmp_path / "chart").read_bytes() == plotvane.render(SALES, format="bmp")


@pytest.mark.parametrize("name", ["old.png", "old.bmp"])
def test_replaced_file_keeps_its_mode(tmp_path, name):
    path = tmp_path / name
    path.write_bytes(b"old picture")
    path.chmod(0o640)
    plotvane.draw(path, SALES)
    assert stat.S_IMODE(path.stat().st_mode) == 0o640
    assert path.read_bytes() != b"old picture"
    assert os.listdir(tmp_path) == [name]


def test_new_png_has_the_mode_of_a_new_file(tmp_path):
    old = os.umask(0o027)
    try:
        plotvane.draw(tmp_path / "new.png", SALES)
    finally:
        os.umask(old)
    assert stat.S_IMODE((tmp_path / "new.png").stat().st_mode) == 0o640


def test_link_to_a_png_replaces_the_file_it_leads_to(tmp_path):
    (tmp_path / "real.png").write_bytes(b"old")
    (tmp_path / "link.png").symlink_to("real.png")
    plotvane.draw(tmp_path / "link.png", SALES)
    assert (tmp_path / "link.png").is_symlink()
    assert png_pixels((tmp_path / "real.png").read_bytes()) == png_pixels(plotvane.render(SALES))
    assert sorted(os.listdir(tmp_path)) == ["link.png", "real.png"]


def test_png_into_a_fifo_is_written_directly(tmp_path):
    fifo = tmp_path / "pipe.png"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reader.start()
    plotvane.draw(fifo, SALES)
    reader.join()
    assert received == [plotvane.render(SALES)]
    assert stat.S_ISFIFO(fifo.stat().st_mode)


LIMITED_CHILD = """
import os, resource, signal, sys, plotvane
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))
try:
    plotvane.draw(sys.argv[1], [[12, 9.5, 3], [15, 11, 4]])
except plotvane.ChartError as error:
    print(error.code, error.reason)
"""


@pytest.mark.parametrize("format", ["bmp", "png"])
def test_failed_write_leaves_the_old_file_and_no_temporary(tmp_path, format):
    """Files may grow to 2000 bytes only: the picture's write fails half way."""
    path = tmp_path / f"kept.{format}"
    path.write_bytes(b"old picture")
    done = subprocess.run([sys.executable, "-c", LIMITED_CHILD, str(path)], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plotvane.__file__))),
                          timeout=60)
    assert (done.returncode, done.stdout) == (0, "5 File too large\n"), done.stderr
    assert path.read_bytes() == b"old picture"
    assert os.listdir(tmp_path) == [f"kept.{format}"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write any file")
def test_png_the_user_may_not_write_is_left_alone(tmp_path):
    path = tmp_path / "locked.png"
    path.write_bytes(b"old")
    path.chmod(0o444)
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, SALES)
    assert caught.value.code == 4
    assert path.read_bytes() == b"old"


# ---- the library's file rules, kept by the package's PNG files as by the library's BMP


def picture(format: str) -> bytes:
    return plotvane.render(SALES, format=format)


FORMATS = ["bmp", "png"]


@pytest.mark.parametrize("format", FORMATS)
def test_dangling_link_gets_its_target_made_and_stays_a_link(tmp_path, format):
    (tmp_path / f"link.{format}").symlink_to(f"made.{format}")
    plotvane.draw(tmp_path / f"link.{format}", SALES)
    assert (tmp_path / f"link.{format}").is_symlink()
    assert (tmp_path / f"made.{format}").read_bytes() == picture(format)
    assert sorted(os.listdir(tmp_path)) == [f"link.{format}", f"made.{format}"]


# (how the descriptor is opened, the name it is reached by): the picture lands at the
# descriptor's offset, after what the file held, and nothing is truncated or renamed.
DESCRIPTORS = {
    "appending, /dev/fd": (os.O_WRONLY | os.O_APPEND, "/dev/fd/{fd}"),
    "at its offset, /proc/self/fd": (os.O_RDWR, "/proc/self/fd/{fd}"),
    "by the process id": (os.O_WRONLY, "/proc/{pid}/fd/{fd}"),
}


@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("flags,name", DESCRIPTORS.values(), ids=DESCRIPTORS.keys())
def test_a_descriptor_is_written_as_it_is(tmp_path, format, flags, name):
    log = tmp_path / "log"
    log.write_bytes(b"line one\nline two\n")
    inode = log.stat().st_ino
    fd = os.open(log, flags)
    try:
        os.lseek(fd, 9, os.SEEK_SET)  # an appending descriptor writes at the end all the same
        link = tmp_path / f"picture.{format}"
        link.symlink_to(name.format(fd=fd, pid=os.getpid()))
        plotvane.draw(link, SALES)
        assert os.lseek(fd, 0, os.SEEK_CUR) == (18 if flags & os.O_APPEND else 9) + len(picture(format))
    finally:
        os.close(fd)
    kept = b"line one\nline two\n" if flags & os.O_APPEND else b"line one\n"
    assert log.read_bytes() == kept + picture(format)
    assert log.stat().st_ino == inode and link.is_symlink()
    assert sorted(os.listdir(tmp_path)) == ["log", f"picture.{format}"]


@pytest.mark.parametrize("format", FORMATS)
def test_another_process_descriptor_is_taken_from_it(tmp_path, format):
    out = tmp_path / "out"
    with open(out, "wb") as stdout:
        child = subprocess.Popen(["sleep", "60"], stdout=stdout)
    inode = out.stat().st_ino
    try:
        link = tmp_path / f"picture.{format}"
        link.symlink_to(f"/proc/{child.pid}/fd/1")
        try:
            plotvane.draw(link, SALES)
        except plotvane.ChartError as error:
            if error.code == 4 and os.geteuid() != 0:
                pytest.skip("this process may not reach into another")
            raise
    finally:
        child.kill()
        child.wait()
    assert out.read_bytes() == picture(format)
    assert out.stat().st_ino == inode


@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("how", ["read only", "closed", "a directory"])
def test_a_descriptor_that_cannot_be_written_is_refused(tmp_path, format, how):
    (tmp_path / "file").write_bytes(b"kept")
    fd = os.open(tmp_path if how == "a directory" else tmp_path / "file", os.O_RDONLY)
    if how == "closed":
        os.close(fd)
    try:
        link = tmp_path / f"picture.{format}"
        link.symlink_to(f"/dev/fd/{fd}")
        with pytest.raises(plotvane.ChartError) as caught:
            plotvane.draw(link, SALES)
        assert caught.value.code == 4
    finally:
        if how != "closed":
            os.close(fd)
    assert (tmp_path / "file").read_bytes() == b"kept"
    assert sorted(os.listdir(tmp_path)) == ["file", f"picture.{format}"]


SIGPIPE_CHILD = """
import os, signal, sys, plotvane
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
read_end, write_end = os.pipe()
os.close(read_end)
os.symlink(f"/proc/self/fd/{write_end}", sys.argv[1])
try:
    plotvane.draw(sys.argv[1], [[1, 2, 3]])
except plotvane.ChartError as error:
    print(error.code, signal.SIGPIPE in signal.sigpending())
"""


@pytest.mark.parametrize("format", FORMATS)
def test_a_pipe_without_reader_fails_without_ending_the_process(tmp_path, format):
    done = subprocess.run([sys.executable, "-c", SIGPIPE_CHILD, str(tmp_path / f"p.{format}")],
                          env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plotvane.__file__))),
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, "5 False\n"), done.stderr


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to own files for others")
@pytest.mark.parametrize("format", FORMATS)
def test_a_replaced_file_keeps_its_owner(tmp_path, format):
    path = tmp_path / f"theirs.{format}"
    path.write_bytes(b"old")
    os.chown(path, 1234, 5678)
    path.chmod(0o640)
    plotvane.draw(path, SALES)
    info = path.stat()
    assert (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)) == (1234, 5678, 0o640)
    assert path.read_bytes() == picture(format)


OWNER_CHILD = """
import sys, plotvane
try:
    plotvane.draw(sys.argv[1], [[1, 2, 3]])
    print(0)
except plotvane.ChartError as error:
    print(error.code, error)
"""
NOBODY = 65534
# (the directory's mode, the file's owner and group, its mode, the result for the
# unprivileged caller, who is in group 5678)
OWNERS = {
    "another user's file the group may write": (0o777, (1234, 5678), 0o664, 4, "Operation not permitted"),
    "another user's file in a sticky directory": (0o1777, (1234, 1234), 0o666, 4, "(result 4, create file)"),
    "the caller's own file in a sticky directory": (0o1777, (NOBODY, NOBODY), 0o644, 0, None),
    "a file of the caller's group": (0o777, (NOBODY, 5678), 0o664, 0, None),
}


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run a caller as another user")
@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("directory_mode,owner,mode,result,words", OWNERS.values(), ids=OWNERS.keys())
def test_where_the_owner_cannot_be_kept_the_file_is_refused(format, directory_mode, owner, mode, result, words):
    directory = tempfile.mkdtemp(prefix="plotvane-owner-")  # beside /tmp's, reachable by the caller
    # The package as the caller can read it, wherever this checkout lies.
    env = readable_copy(tempfile.mkdtemp(prefix="plotvane-package-"))
    try:
        os.chmod(directory, directory_mode)
        path = os.path.join(directory, f"chart.{format}")
        with open(path, "wb") as file:
            file.write(b"old")
        os.chown(path, *owner)
        os.chmod(path, mode)
        done = subprocess.run(
            [sys.executable, "-c", OWNER_CHILD, path], user=NOBODY, group=NOBODY, extra_groups=[5678],
            env=env, capture_output=True, text=True, timeout=60, cwd="/")
        assert done.returncode == 0, done.stderr
        code, _, reason = done.stdout.strip().partition(" ")
        assert int(code) == result
        if words:
            assert words in reason
        with open(path, "rb") as file:
            assert (file.read() == b"old") == (result != 0)
        assert (os.stat(path).st_uid, os.stat(path).st_gid) == owner
        assert os.listdir(directory) == [f"chart.{format}"]
    finally:
        shutil.rmtree(directory)
        shutil.rmtree(env["PYTHONPATH"])
