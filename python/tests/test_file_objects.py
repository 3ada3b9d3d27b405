# SPDX-License-Identifier: MIT
"""draw and Chart.save take any binary file object as well as a path: the picture
written is the one render gives, in the format asked for or named by the file's name."""
from __future__ import annotations

import io
import os
import socket

import pytest

import plotvane

ROWS = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0]]


class Trickle(io.RawIOBase):
    """A raw file that takes at most 1000 bytes a write, as a pipe or socket may."""

    def __init__(self) -> None:
        self.data = bytearray()

    def writable(self) -> bool:
        return True

    def write(self, b) -> int:
        taken = bytes(b[:1000])
        self.data += taken
        return len(taken)


@pytest.mark.parametrize("format", ["png", "bmp", "PNG"])
def test_bytes_io_with_a_format(format):
    for write in (lambda f: plotvane.draw(f, ROWS, format=format, title="t"),
                  lambda f: plotvane.Chart(ROWS, title="t").save(f, format=format)):
        out = io.BytesIO()
        write(out)
        assert out.getvalue() == plotvane.render(ROWS, format=format.lower(), title="t")


@pytest.mark.parametrize("name,format", [("a.png", "png"), ("a.BMP", "bmp"), ("plain", "bmp")])
def test_an_open_file_names_its_format(tmp_path, name, format):
    with open(tmp_path / name, "wb") as f:
        plotvane.draw(f, ROWS)
    assert (tmp_path / name).read_bytes() == plotvane.render(ROWS, format=format)


def test_format_given_wins_over_the_name(tmp_path):
    with open(tmp_path / "a.png", "wb") as f:
        plotvane.Chart(ROWS).save(f, format="bmp")
    assert (tmp_path / "a.png").read_bytes()[:2] == b"BM"


def test_partial_writes_are_completed():
    out = Trickle()
    plotvane.draw(out, ROWS, format="bmp")
    assert bytes(out.data) == plotvane.render(ROWS, format="bmp")


def test_a_socket_file():
    left, right = socket.socketpair()
    with left, right:
        expected = plotvane.render(ROWS, format="png")
        with left.makefile("wb") as f:
            plotvane.draw(f, ROWS, format="png")
        left.shutdown(socket.SHUT_WR)
        got = b""
        while chunk := right.recv(65536):
            got += chunk
    assert got == expected


REFUSED = {
    "no name, no format": (io.BytesIO(), {}, ValueError, "format"),
    "a name of another kind": (io.BytesIO(), {"format": "gif"}, ValueError, "unknown format"),
    "a text file": (io.StringIO(), {"format": "png"}, TypeError, "binary"),
    "not a file": (42, {}, TypeError, "path"),
}


@pytest.mark.parametrize("target,arguments,error,words", REFUSED.values(), ids=REFUSED.keys())
def test_refused_targets(target, arguments, error, words):
    with pytest.raises(error, match=words):
        plotvane.draw(target, ROWS, **arguments)
    with pytest.raises(error, match=words):
        plotvane.Chart(ROWS).save(target, **arguments)


def test_an_extension_that_is_no_picture(tmp_path):
    with open(tmp_path / "a.pdf", "wb") as f, pytest.raises(ValueError, match=".pdf"):
        plotvane.draw(f, ROWS)
    assert os.path.getsize(tmp_path / "a.pdf") == 0


def test_a_failing_write_is_a_chart_error(tmp_path):
    with open(tmp_path / "a.bmp", "wb") as f:
        f.close()
        with pytest.raises(ValueError):  # a closed file is the caller's fault
            plotvane.draw(f, ROWS)
    with open("/dev/full", "wb", buffering=0) as full, pytest.raises(plotvane.ChartError) as raised:
        plotvane.draw(full, ROWS, format="bmp")
    assert raised.value.code == 5 and raised.value.path == "/dev/full"


def test_format_for_a_path(tmp_path):
    plotvane.draw(tmp_path / "plain", ROWS, format="png")
    assert (tmp_path / "plain").read_bytes() == plotvane.render(ROWS, format="png")
