"""Charts from lists and NumPy arrays, drawn by the Plotvane library.

    import plotvane
    plotvane.draw("sales.png", [[12, 9.5, 3], [15, 11, 4], [9, 10.5, -1.5]], title="Sales")
    png = plotvane.render([[1, 2, 3], [4, 5, 6]], kind="side")

A table is a sequence of rows of numbers, or a 2-D NumPy array; None and NaN are
missing values. The library is called without the GIL, so threads draw at once.
"""
from __future__ import annotations

import os
from typing import TYPE_CHECKING, Any, Optional, Sequence, Tuple, TypedDict, Union

from . import _files, _options, _png, _table
from ._library import (
    E_ARGUMENT,
    E_CREATE_FILE,
    E_IMAGE_SIZE,
    E_NO_MEMORY,
    E_SCREEN_DEPTH,
    E_WRITE_FILE,
    OK,
    ChartArgs,
    GridSize,
    OutputArgs,
    load,
)

if TYPE_CHECKING:
    from typing_extensions import Unpack

__all__ = ["Chart", "ChartError", "ChartOptions", "draw", "render"]
__version__ = "1.0.0.1"

_chart_to_bmp, library_path = load()

Color = Union[str, int, Tuple[int, int, int]]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ChartOptions(TypedDict, total=False):
    kind: Union[str, int]
    size: Tuple[int, int]
    title: str
    x_title: str
    y_title: str
    label_step: int
    label_base: int
    grid: int
    y_step: Optional[int]
    marker: Union[str, int]
    colors: Optional[Sequence[Optional[Color]]]
    background: Optional[Color]


_MEANINGS = {
    E_ARGUMENT: "the library refused the data or settings",
    E_IMAGE_SIZE: "the picture is too large for a BMP file",
    E_NO_MEMORY: "there is not enough memory for the picture",
    E_CREATE_FILE: "cannot create the file",
    E_WRITE_FILE: "cannot write the file",
    E_SCREEN_DEPTH: "the screen's colour depth cannot be drawn",
}


class ChartError(Exception):
    """The picture could not be made or written.

    `code` is the library's result (1 to 5, as PLOTVANE_E_* in plotvane.h), `meaning`
    what it stands for, `path` the file (None for a picture in memory) and `reason`
    what the file system told, when it told anything.
    """

    def __init__(self, code: int, path: Optional[str] = None, reason: Optional[str] = None) -> None:
        self.code = code
        self.meaning = _MEANINGS.get(code, "the library gave an unknown result")
        self.path = path
        self.reason = reason
        text = self.meaning
        if path is not None and code in (E_CREATE_FILE, E_WRITE_FILE):
            text += f" '{path}'"
        text += f" (result {code})"
        if reason:
            text += f": {reason}"
        super().__init__(text)


_OTHER_PICTURES = (b".jpg", b".jpeg", b".gif", b".tif", b".tiff", b".webp", b".svg")


def _file_path(path: Any) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be a str or an os.PathLike, not {type(path).__name__}")
    raw = os.fsencode(path)
    if not raw:
        raise ValueError("path is empty")
    if b"\0" in raw:
        raise ValueError("path must not hold a NUL character")
    if raw.lower().endswith(_OTHER_PICTURES):
        raise ValueError(f"cannot write '{os.fsdecode(raw)}': only .bmp and .png pictures are written")
    return raw


class Chart:
    """A chart of a table, checked and converted once, drawn on demand.

    kind: "overlap" (0): two overlapping bar series (columns 0 and 1) and a line
    (column 2); "side" or "side-by-side" (1): two bar series side by side; "stacked"
    (2): the running sums of up to ten columns. size: (width, height) in pixels,
    raised to at least 200 x 100. label_step: label every Nth category; label_base:
    the number under the first category; grid: horizontal grid divisions 0-100 (0
    draws neither grid lines nor value labels, unless values go below zero, where
    the chart chooses); y_step: the value axis is rounded to multiples of it (None:
    10); marker: "none", "triangle", "square", "circle", "diamond" or 0, 1, 2, 4, 8.
    colors: one per series in column order, None entries keep the default;
    background: the picture's. A colour is "#RRGGBB", "#RGB", a name such as
    "navy", (r, g, b) or an OLE colour int (0x00BBGGRR, a system colour 0x800000NN).
    """

    def __init__(
        self,
        table: Any,
        *,
        kind: Union[str, int] = "overlap",
        size: Tuple[int, int] = (640, 480),
        title: str = "",
        x_title: str = "",
        y_title: str = "",
        label_step: int = 1,
        label_base: int = 1,
        grid: int = 0,
        y_step: Optional[int] = None,
        marker: Union[str, int] = "circle",
        colors: Optional[Sequence[Optional[Color]]] = None,
        background: Optional[Color] = None,
    ) -> None:
        self._type = _options.kind(kind)
        self._width, self._height = _options.size(size)
        self._title = _options.text("title", title)
        self._x_title = _options.text("x_title", x_title)
        self._y_title = _options.text("y_title", y_title)
        self._label_step = _options.whole("label_step", label_step, 1, _options.INT32_MAX)
        self._label_base = _options.whole("label_base", label_base, _options.INT32_MIN, _options.INT32_MAX)
        self._grid = _options.whole("grid", grid, 0, 100)
        self._y_step = 0 if y_step is None else _options.whole("y_step", y_step, 1, _options.UINT32_MAX)
        self._marker = _options.marker(marker)
        entries = _options.colors(colors, background)
        self._colors = _options.ctypes_colors(entries)
        exchanged = _options.red_blue_exchanged(entries)
        self._png_colors = None if exchanged is None else _options.ctypes_colors(exchanged)
        self._table = _table.convert(table)

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) as asked for; the library raises it to at least 200 x 100."""
        return self._width, self._height

    @property
    def rows(self) -> int:
        return self._table.rows

    @property
    def cols(self) -> int:
        return self._table.cols

    def _call(self, path: bytes, colors: Any = None) -> int:
        chart = ChartArgs(
            self._type, self._title, self._label_step, self._grid, self._x_title,
            self._y_title, self._label_base, self._y_step, self._marker,
        )
        return _chart_to_bmp(
            self._table.address, self._colors if colors is None else colors,
            OutputArgs(path, self._width, self._height),
            GridSize(self._table.rows, self._table.cols), chart,
        )

    def save(self, path: PathLike) -> None:
        """Writes the chart to `path`: a PNG when the name ends in .png (any case), a
        BMP otherwise, by the library's rules for its files: an existing file is
        replaced only by a complete new picture, keeping its mode and owner."""
        raw = _file_path(path)
        shown = os.fsdecode(raw)
        if not raw.lower().endswith(b".png"):
            result = self._call(raw)
            if result != OK:
                reason = _files.create_failure_reason(raw) if result == E_CREATE_FILE else None
                raise ChartError(result, shown, reason)
            return
        # Opened before anything is drawn, as the library opens a BMP: a path that
        # cannot be written costs no drawing.
        try:
            target = _files.open_target(raw)
        except _files.FileFailure as failure:
            raise ChartError(E_CREATE_FILE, shown, failure.reason) from None
        try:
            png = self.to_bytes("png")
        except BaseException:
            target.discard()
            raise
        try:
            target.write(png)
        except _files.FileFailure as failure:
            raise ChartError(E_WRITE_FILE, shown, failure.reason) from None

    def to_bytes(self, format: str = "png") -> bytes:
        """The picture in memory: "png", or "bmp" as the library writes it."""
        if not isinstance(format, str):
            raise TypeError(f"format must be a str, not {type(format).__name__}")
        wanted = format.lower()
        if wanted not in ("png", "bmp"):
            raise ValueError(f"unknown format {format!r}: use 'png' or 'bmp'")
        # For a PNG the picture is drawn in the PNG's byte order where it can be, which
        # leaves the encoding nothing to rearrange.
        colors = self._png_colors if wanted == "png" else None
        expected = _png.size_of_bmp(max(self._width, 200), max(self._height, 100))
        red_first = colors is not None
        result, picture = _files.render_to_memory(
            lambda path: self._call(path, colors), expected,
            (lambda source: source.whole()) if wanted == "bmp" else (lambda source: _png.from_source(source, red_first)),
        )
        if result != OK or picture is None:
            raise ChartError(result)
        return picture

    def _repr_png_(self) -> bytes:
        return self.to_bytes("png")

    def __repr__(self) -> str:
        kind = _options.KIND_NAMES[self._type]
        return f"<plotvane.Chart {kind} {self._width}x{self._height} of {self.rows} rows x {self.cols} columns>"


def draw(path: PathLike, table: Any, **options: "Unpack[ChartOptions]") -> None:
    """Draws a chart of `table` into `path` (PNG for a name ending in .png, else BMP).

    The options are those of Chart; wrong arguments raise TypeError or ValueError
    before anything is drawn, a picture that cannot be made or written ChartError."""
    Chart(table, **options).save(path)


def render(table: Any, *, format: str = "png", **options: "Unpack[ChartOptions]") -> bytes:
    """The chart of `table` as PNG or BMP bytes, without any file. Options as in Chart."""
    return Chart(table, **options).to_bytes(format)
