"""PNG pictures hold the BMP's pixels; files are replaced whole or not at all, and
nothing is left behind."""
from __future__ import annotations

import errno
import io
import os
import stat
import tempfile
import threading

import pytest

import plotvane
from plotvane import _files
from conftest import bmp_pixels

Image = pytest.importorskip("PIL.Image")

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, 10.5, -1.5], [14.0, None, 6.0]]


@pytest.fixture
def temporary_directory(tmp_path, monkeypatch):
    """The directory the tempfile module uses, empty, to see what a call leaves."""
    directory = tmp_path / "tmp"
    directory.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(directory))
    return directory


def png_pixels(png: bytes):
    image = Image.open(io.BytesIO(png))
    assert image.format == "PNG" and image.mode == "RGB"
    data = image.tobytes()
    width, height = image.size
    return width, height, [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]


@pytest.mark.parametrize("options", [
    {}, {"kind": "stacked", "size": (333, 201), "title": "Odd width"}, {"size": (10, 10)},
], ids=["640x480", "odd width, padded rows", "raised to 200x100"])
def test_png_has_the_pixels_of_the_bmp(temporary_directory, options):
    bmp = plotvane.render(SALES, format="bmp", **options)
    png = plotvane.render(SALES, **options)
    assert png_pixels(png) == bmp_pixels(bmp)
    assert not os.listdir(temporary_directory)


def test_draw_png_and_repr_png_are_the_rendered_picture(tmp_path):
    for name in ["chart.png", "CHART.PNG"]:
        plotvane.draw(tmp_path / name, SALES, grid=5)
        assert png_pixels((tmp_path / name).read_bytes()) == png_pixels(plotvane.render(SALES, grid=5))
    assert png_pixels(plotvane.Chart(SALES, grid=5)._repr_png_()) == png_pixels(plotvane.render(SALES, grid=5))
    assert sorted(os.listdir(tmp_path)) == ["CHART.PNG", "chart.png"]


def test_a_file_named_otherwise_is_a_bmp(tmp_path):
    plotvane.draw(tmp_path / "chart.data", SALES)
    assert (tmp_path / "chart.data").read_bytes() == plotvane.render(SALES, format="bmp")


def test_render_without_a_pipe_uses_a_temporary_file_and_removes_it(temporary_directory, monkeypatch):
    chart = plotvane.Chart(SALES)
    expected = chart.to_bytes("bmp")
    real = chart._call
    paths = []

    def no_device_paths(path: bytes) -> int:
        paths.append(path)
        return 4 if path.startswith(b"/dev/fd/") else real(path)

    monkeypatch.setattr(chart, "_call", no_device_paths)
    assert chart.to_bytes("bmp") == expected
    assert len(paths) == 2 and paths[1].startswith(os.fsencode(temporary_directory))
    assert not os.listdir(temporary_directory)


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


@pytest.mark.parametrize("fault", ["write", "sync", "rename"])
def test_failed_png_write_leaves_the_old_file_and_no_temporary(tmp_path, monkeypatch, fault):
    path = tmp_path / "kept.png"
    path.write_bytes(b"old picture")

    def disk_full(*args):
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

    target = {"write": (_files, "_write_all"), "sync": (os, "fsync"), "rename": (os, "rename")}[fault]
    monkeypatch.setattr(*target, disk_full)
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, SALES)
    assert caught.value.code == 5
    assert str(caught.value) == f"cannot write the file '{path}' (result 5): No space left on device"
    assert path.read_bytes() == b"old picture"
    assert os.listdir(tmp_path) == ["kept.png"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write any file")
def test_png_the_user_may_not_write_is_left_alone(tmp_path):
    path = tmp_path / "locked.png"
    path.write_bytes(b"old")
    path.chmod(0o444)
    with pytest.raises(plotvane.ChartError) as caught:
        plotvane.draw(path, SALES)
    assert caught.value.code == 4
    assert path.read_bytes() == b"old"
