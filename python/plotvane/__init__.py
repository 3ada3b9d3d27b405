# SPDX-License-Identifier: MIT
"""Charts from lists, NumPy arrays and pandas tables, drawn by the Plotvane library.

    import plotvane
    plotvane.draw("sales.png", [[12, 9.5, 3], [15, 11, 4], [9, 10.5, -1.5]], title="Sales")
    png = plotvane.render([[1, 2, 3], [4, 5, 6]], kind="side")

A table is a sequence of rows of numbers, a sequence of numbers (one series), a NumPy
array of one or two dimensions, or a pandas DataFrame or Series; None, NaN and pd.NA
are missing values. The charts are those of the plotvane command, drawn by its own
code (the package's core library) with the same options and the same defaults chosen
from the data; a call runs without the GIL, so threads draw at once.
"""
from __future__ import annotations

import ctypes
import io
import os
import sys
import warnings
from typing import TYPE_CHECKING, Any, BinaryIO, Dict, Optional, Sequence, Tuple, TypedDict, Union

from . import _options, _table
from ._library import (
    E_ARGUMENT,
    E_CREATE_FILE,
    E_IMAGE_SIZE,
    E_NO_MEMORY,
    E_SCREEN_DEPTH,
    E_WRITE_FILE,
    NOT_WRITTEN,
    REFUSED,
    Outcome,
    load,
    new_bytes,
)

if TYPE_CHECKING:
    from typing_extensions import Unpack

__all__ = ["Chart", "ChartError", "ChartOptions", "ChartWarning", "OPTIONS", "draw", "render"]

_core, _held, library_path = load()
__version__: str = _held.PlotvaneFrontVersion().decode()
_release = _held.PlotvaneFrontRelease
_new_bytes, _bytes_address = new_bytes()
_OPTION_TABLE: str = _held.PlotvaneFrontOptions().decode()
#: The options, as the core lists them: (keyword, accepted values, default, meaning).
OPTIONS: Tuple[Tuple[str, str, str, str], ...] = tuple(
    (_options.keyword_name(fields[0]), fields[1], fields[2], fields[3])
    for fields in (line.split("\t") for line in _OPTION_TABLE.splitlines()) if fields[0] != "format"
)
_KNOWN = {fields[0]: fields[1] for fields in (line.split("\t") for line in _OPTION_TABLE.splitlines())}

Color = Union[str, int, Tuple[int, int, int]]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ChartOptions(TypedDict, total=False):
    kind: Union[str, int]
    size: Tuple[int, int]
    title: str
    x_title: str
    y_title: str
    label_step: Optional[int]
    label_base: int
    grid: Optional[int]
    y_step: Optional[int]
    marker: Union[str, int]
    colors: Optional[Sequence[Optional[Color]]]
    background: Optional[Color]
    columns: Optional[Union[str, Sequence[Union[int, str]]]]


_MEANINGS = {
    E_ARGUMENT: "the library refused the data or settings",
    E_IMAGE_SIZE: "the picture is too large",
    E_NO_MEMORY: "there is not enough memory for the picture",
    E_CREATE_FILE: "cannot create the file",
    E_WRITE_FILE: "cannot write the file",
    E_SCREEN_DEPTH: "the screen's colour depth cannot be drawn",
}


class ChartError(Exception):
    """The picture could not be made or written.

    The message is the plotvane command's. `code` is the library's result it stands
    for (1 to 5, as PLOTVANE_E_* in plotvane.h), `meaning` what that is, `path` the
    file (None for a picture in memory) and `reason` what the system or the file
    system told, when it told anything.
    """

    def __init__(self, message: str, code: int, path: Optional[str] = None) -> None:
        self.code = code
        self.meaning = _MEANINGS.get(code, "the library gave an unknown result")
        self.path = path
        _, told, reason = message.rpartition("): ")
        self.reason: Optional[str] = reason if told else None
        super().__init__(message or self.meaning)

    def __reduce__(self) -> Tuple[Any, ...]:
        # Rebuilt from its arguments, so that it reaches a process pool's caller whole.
        return (type(self), (str(self), self.code, self.path), self.__dict__)


class ChartWarning(UserWarning):
    """What the command warns about: columns a chart type does not draw, colours
    beyond its series, values beyond the axis' 32-bit range, labels cut."""


def _file_path(path: Any) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be a str or an os.PathLike, not {type(path).__name__}")
    raw = os.fsencode(path)
    if not raw:
        raise ValueError("path is empty")
    if b"\0" in raw:
        raise ValueError("path must not hold a NUL character")
    return raw


def _is_file(target: Any) -> bool:
    return hasattr(target, "write") and not isinstance(target, (str, bytes, os.PathLike))


def _file_format(target: Any, format: Optional[str]) -> str:
    """The format for a file object: the one given, or the one its name says (a name
    without extension is a BMP, as for a path)."""
    if isinstance(target, io.TextIOBase):
        raise TypeError("the file must be opened in binary mode ('wb'), not as text")
    if format is not None:
        return _format(format)
    name = getattr(target, "name", None)
    if not isinstance(name, (str, bytes)):
        raise ValueError("a file object without a name needs format='png' or format='bmp'")
    base = os.path.basename(os.fsdecode(name))
    stem, extension = os.path.splitext(base)
    if not stem or not extension:
        return "bmp"
    if extension.lower() not in (".png", ".bmp"):
        raise ValueError(f"cannot write {base!r}: only .bmp and .png pictures are written "
                         "(or give format='png' or format='bmp')")
    return extension[1:].lower()


def _write_all(target: Any, picture: bytes) -> None:
    """The whole picture into a binary file object: a raw file may take part of it a
    call. Its failure to write is a ChartError, as a path's is."""
    view = memoryview(picture)
    try:
        while view:
            written = target.write(view)
            if written is None:  # a non-blocking file that took nothing
                raise BlockingIOError("the file took none of the picture")
            view = view[written:]
        flush = getattr(target, "flush", None)
        if flush is not None:
            flush()
    except ValueError:
        raise  # a closed file
    except OSError as error:
        name = getattr(target, "name", None)
        path = os.fsdecode(name) if isinstance(name, (str, bytes)) else None
        raise ChartError(f"cannot write the picture to {path or 'the file'} (file): {error.strerror or error}",
                         E_WRITE_FILE, path) from error


def _text(pointer: Optional[int]) -> str:
    return "" if not pointer else (ctypes.string_at(pointer).decode("utf-8", "replace"))


def _format(format: Any) -> str:
    if not isinstance(format, str):
        raise TypeError(f"format must be a str, not {type(format).__name__}")
    wanted = format.lower()
    if wanted not in ("png", "bmp"):
        raise ValueError(f"unknown format {format!r}: use 'png' or 'bmp'")
    return wanted


def _warn(told: str, level: int) -> None:
    """The command's warnings, one a line, as ChartWarnings shown `level` frames up
    from the caller of this function."""
    for warning in told.splitlines():
        warnings.warn(warning, ChartWarning, stacklevel=level + 1)


# The Python forms of the options whose values the core's table words for the command
# line; the others are read from it (python_form).
_PYTHON_FORMS = {
    "size": "(width, height) in pixels, such as (640, 480)",
    "kind": "'overlap' (0), 'side' or 'side-by-side' (1), 'stacked' (2)",
    "marker": "'none', 'triangle', 'square', 'circle', 'diamond', or 0, 1, 2, 4, 8",
    "background": "a colour: '#RRGGBB', '#RGB', a name such as 'navy' (the command's: black, white, gray, "
                  "silver, red, maroon, green, lime, blue, navy, yellow, orange, purple, teal, cyan, magenta, "
                  "brown, pink, olive), (r, g, b), or an OLE colour int (0x00BBGGRR, a system colour "
                  "0x80000000 to 0x8000001E)",
    "colors": "a sequence of colours, one per series in column order; None keeps a series' default",
    "columns": "a sequence of positions (from 0) or, for a DataFrame, of column names; or the command's "
               "text, 1-based numbers and ranges such as '2,4' or '2-5' or '3-'",
}
_OPTIONS_DOC = _options.describe(_OPTION_TABLE, _PYTHON_FORMS)


class Chart:
    """A chart of a table, checked and converted once, drawn on demand.

    Chart(table, **options); every option is a keyword, named as the plotvane
    command's option with _ for - (kind is its --type):

{options}

{tables}

    Example:

        chart = plotvane.Chart([[12, 9.5, 3], [15, 11, 4]], title="Sales", kind="side")
        chart.save("sales.png")   # or chart.to_bytes("png"); a notebook shows it

    A Chart holds a copy of its table: it pickles and deep-copies (to a process pool
    or a Dask worker) as its values and options.

    Raises TypeError or ValueError here for wrong arguments, with the command's
    words; what the command warns about comes as a ChartWarning. save and to_bytes
    raise ChartError when the picture cannot be made or written.
    """

    def __init__(self, table: Any, **options: "Unpack[ChartOptions]") -> None:
        self._prepare(table, dict(options))
        outcome = Outcome()
        try:
            status = _core.PlotvaneFrontCheck(self._table.address, self._table.rows, self._table.cols,
                                              *self._settings(None), ctypes.byref(outcome))
            message, told = _text(outcome.message), _text(outcome.warnings)
        finally:
            _release(ctypes.byref(outcome))
        if status == REFUSED:
            raise ValueError(message)
        _warn(self._notice + told, 2)  # at the line that made the chart

    @classmethod
    def _unchecked(cls, table: Any, options: Dict[str, Any]) -> "Chart":
        """A chart for one call of draw or render, whose core call checks it and
        warns: one call instead of two."""
        chart = cls.__new__(cls)
        chart._prepare(table, options)
        return chart

    def _prepare(self, table: Any, given: Dict[str, Any]) -> None:
        """The table converted and the options as the core's (name, value) pairs."""
        columns = given.pop("columns", None)
        self._table = _table.convert(table, columns)
        if columns is not None and not self._table.selected:
            given["columns"] = columns  # the command's selection, applied by the core
        self._notice = ""
        if given.get("label_base") is None:
            if self._table.label_base is not None:
                given["label_base"] = self._table.label_base
            elif self._table.notice is not None:
                self._notice = self._table.notice + "\n"
        self._set_options(given)

    def _set_options(self, given: Dict[str, Any]) -> None:
        self._options = given
        self._pairs = _options.settings(given, _KNOWN)
        self._arrays: Dict[Optional[str], Tuple[Any, Any, int]] = {}
        size = given.get("size", (640, 480))
        width, height = ctypes.c_int32(int(size[0])), ctypes.c_int32(int(size[1]))
        _held.PlotvaneFrontPictureSize(ctypes.byref(width), ctypes.byref(height))
        self._size = (width.value, height.value)
        self._bmp_size: int = _held.PlotvaneFrontBmpSize(width, height)

    def __reduce__(self) -> Tuple[Any, ...]:
        # The converted table's values and the options; the core's arrays are made
        # again where the copy is used.
        table = self._table
        return (_restored, (bytes(memoryview(table.values)[: table.rows * table.cols]), table.rows, table.cols,
                            dict(self._options)))

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) of the picture in pixels: the size asked for, each side
        raised to the least the chart is drawn at (200 x 100)."""
        return self._size

    @property
    def rows(self) -> int:
        """The table's rows: the chart's categories."""
        return self._table.rows

    @property
    def cols(self) -> int:
        """The table's columns: its series, of which a chart draws the first three
        (overlap), two (side) or ten (stacked). Columns given as positions or names
        are those picked; the command's text form is applied when drawing."""
        return self._table.cols

    def _settings(self, format: Optional[str]) -> Tuple[Any, Any, int]:
        """The options as the core's arrays of names and values and their count, with
        the format when one is given; made once for each format."""
        arrays = self._arrays.get(format)
        if arrays is None:
            pairs = self._pairs + ([] if format is None else [(b"format", format.encode())])
            arrays = ((ctypes.c_char_p * (len(pairs) + 1))(*(name for name, _ in pairs)),
                      (ctypes.c_char_p * (len(pairs) + 1))(*(value for _, value in pairs)), len(pairs))
            self._arrays[format] = arrays
        return arrays

    def _call(self, path: Optional[bytes], format: Optional[str], warn_level: int = 0) -> Optional[bytes]:
        """Draws into `path`, or into memory for None; the picture's bytes for memory.
        With a `warn_level`, the core's warnings are warned at that stack level (for a
        chart not checked when it was made)."""
        names, values, count = self._settings(format)
        outcome = Outcome()
        picture: Optional[bytes] = None
        try:
            table = self._table
            if path is None and format == "bmp" and self._bmp_size:
                # The BMP's size is known before it is drawn: the core writes it straight
                # into the bytes returned, without the GIL and without a copy of its own.
                # Without memory for them, the core's own out-of-memory result is the error.
                try:
                    picture = _new_bytes(None, self._bmp_size)
                except MemoryError:
                    picture = None
                address = _bytes_address(picture) if picture is not None else None
                status = _core.PlotvaneFrontRenderInto(table.address, table.rows, table.cols, names, values, count,
                                                       address, self._bmp_size if address else 0,
                                                       ctypes.byref(outcome))
                if outcome.bytes != address:
                    picture = None
            elif path is None:
                status = _core.PlotvaneFrontRender(table.address, table.rows, table.cols, names, values, count,
                                                   ctypes.byref(outcome))
            else:
                status = _core.PlotvaneFrontDraw(table.address, table.rows, table.cols, names, values, count,
                                                 path, ctypes.byref(outcome))
            message, code = _text(outcome.message), outcome.result
            told = self._notice + _text(outcome.warnings) if warn_level else ""
            if outcome.bytes and picture is None:
                # A bytes object of the picture's size, filled by the core without the
                # GIL (a megabyte copied while holding it kept threads waiting).
                picture = _new_bytes(None, outcome.size)
                _core.PlotvaneFrontTake(ctypes.byref(outcome), _bytes_address(picture))
        finally:
            _release(ctypes.byref(outcome))
        if status == REFUSED:
            raise ValueError(message)
        _warn(told, warn_level + 1)
        if status == NOT_WRITTEN:
            raise ChartError(message, code, None if path is None else os.fsdecode(path))
        return picture

    def save(self, target: "Union[PathLike, BinaryIO]", format: Optional[str] = None) -> None:
        """Writes the chart to `target`, a path or a binary file object (an open file,
        io.BytesIO, a socket's makefile("wb"), ...).

        The format is `format` ("png" or "bmp") when given, else the name's: a PNG for
        a name ending in .png (any case), a BMP for .bmp or a name without extension;
        any other extension (.pdf, .svg) is a ValueError, and so is a file object
        without a name when no format is given. A path is written by the command's
        rules: an existing file is replaced only by a complete new picture, keeping its
        mode and owner, and nothing is left behind when the call fails or is
        interrupted. A file object gets the whole picture by its write() and is
        flushed; it is not closed.

        Raises ChartError when the picture cannot be made or written, ValueError or
        TypeError for a wrong target or format."""
        self._save(target, format, 0)

    def _save(self, target: Any, format: Optional[str], warn_level: int) -> None:
        if _is_file(target):
            _write_all(target, self._picture(_file_format(target, format), warn_level + 1 if warn_level else 0))
        else:
            self._call(_file_path(target), None if format is None else _format(format),
                       warn_level + 1 if warn_level else 0)

    def to_bytes(self, format: str = "png") -> bytes:
        """The picture in memory: "png", or "bmp" as the library writes it.

        Raises ValueError for another format, ChartError when the picture cannot be
        made (too large for a PNG, out of memory)."""
        return self._picture(_format(format), 0)

    def _picture(self, format: str, warn_level: int) -> bytes:
        picture = self._call(None, format, warn_level + 1 if warn_level else 0)
        assert picture is not None
        return picture

    def _repr_png_(self) -> bytes:
        return self.to_bytes("png")

    def __repr__(self) -> str:
        kind = _options.settings({"kind": self._options.get("kind", "overlap")}, _KNOWN)[0][1].decode()
        names = {"0": "overlap", "1": "side", "2": "stacked", "side-by-side": "side"}
        kind = names.get(kind.lower(), kind.lower())
        width, height = self._size
        return f"<plotvane.Chart {kind} {width}x{height} of {self.rows} rows x {self.cols} columns>"


def _restored(values: bytes, rows: int, cols: int, options: Dict[str, Any]) -> Chart:
    """A Chart made again from what Chart.__reduce__ kept: checked when it was made."""
    chart = Chart.__new__(Chart)
    chart._table = _table.from_values(values, rows, cols)
    chart._notice = ""
    chart._set_options(options)
    return chart


def draw(target: "Union[PathLike, BinaryIO]", table: Any, *, format: Optional[str] = None,
         **options: "Unpack[ChartOptions]") -> None:
    """Draws a chart of `table` into `target`, a path or a binary file object.

    draw(target, table, format=None, **options). The format is `format` ("png" or
    "bmp") when given, else the name's: a PNG for a name ending in .png, a BMP for
    .bmp or a name without extension; any other extension is a ValueError, and so is
    a file object without a name (io.BytesIO) when no format is given. A path is
    written as the plotvane command writes its files: an existing one is replaced only
    by a complete picture, keeping its mode and owner.

{tables}

    The options, those of the plotvane command:

{options}

    Example:

        plotvane.draw("sales.png", [[12, 9.5, 3], [15, 11, 4], [9, 10.5, -1.5]], title="Sales")

{raises}"""
    chart = Chart._unchecked(table, dict(options))
    chart._save(target, format, 2)


def render(table: Any, *, format: str = "png", **options: "Unpack[ChartOptions]") -> bytes:
    """The chart of `table` as PNG or BMP bytes (format "png" or "bmp"), without any file.

    render(table, format="png", **options).

{tables}

    The options, those of the plotvane command:

{options}

    Example:

        png = plotvane.render([[1, 2, 3], [4, 5, 6]], kind="side", title="Two rows")

{raises}"""
    chart = Chart._unchecked(table, dict(options))
    return chart._picture(_format(format), warn_level=2)


_TABLES_DOC = """    Tables: `table` is one of
      - a sequence of rows (lists, tuples, arrays), each a sequence of numbers of the
        same length: a row is a category, a column a series;
      - a flat sequence of numbers, or any iterable of them (a generator): one series;
      - a NumPy array of one dimension (one series) or two (rows x columns), of
        numbers or bools, or a masked array (masked values are missing);
      - a pandas DataFrame (its columns the series, in order) or Series (one series).
    None, NaN, pd.NA and pd.NaT are missing values (a gap in the chart) wherever they
    stand; bools are 0 and 1 in every form. A chart draws the first three columns
    (overlap), two (side) or ten (stacked); later ones give a ChartWarning.

    A DataFrame's column names are used only to pick columns with columns=[...]; no
    name is drawn. Its index numbers the categories when it is of integers stepping by
    one (an index 2019, 2020, ... is label_base=2019); the default index (0, 1, 2, ...)
    numbers them from label_base, 1 unless given; any other index (gaps, dates, text)
    draws labels 1 to N and gives one ChartWarning saying so. A label_base given
    always wins. A column of text or dates is a TypeError unless left out with
    columns=[...]."""

_RAISES_DOC = """    Raises:
      TypeError: the table or an option is of the wrong type (a text cell, size=640).
      ValueError: a value is refused, with the command's words (a ragged row, grid=101,
        an unknown format or extension).
      ChartError: the picture could not be made or written (a folder that does not
        exist, a full disk, a picture too large); its code, path and reason say which.
    Warnings: what the command warns about comes as a ChartWarning (see warnings)."""


for _documented in (Chart, draw, render):
    _documented.__doc__ = ((_documented.__doc__ or "").replace("{options}", _OPTIONS_DOC)
                           .replace("{tables}", _TABLES_DOC).replace("{raises}", _RAISES_DOC))
