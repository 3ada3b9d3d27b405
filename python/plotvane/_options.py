"""The chart's settings as ChartToBmp takes them, checked before the library is called."""
from __future__ import annotations

import ctypes
import numbers
from typing import Any, Dict, Optional, Sequence, Tuple

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1
UINT32_MAX = 2**32 - 1

KINDS = {"overlap": 0, "side": 1, "side-by-side": 1, "stacked": 2}
KIND_NAMES = {0: "overlap", 1: "side", 2: "stacked"}
MARKERS = {"none": 0, "triangle": 1, "square": 2, "circle": 4, "diamond": 8}

WHITE = 0x00FFFFFF
# Series colours as OLE colours 0x00BBGGRR, in column order: those of the command.
PALETTE = (
    0x00B07848,  # blue
    0x0030A0F0,  # amber
    0x003030C0,  # red
    0x0090A050,  # teal
    0x0040A870,  # green
    0x0040C0E0,  # gold
    0x00B07090,  # purple
    0x009880E0,  # pink
    0x00486890,  # brown
    0x00A0A0A0,  # grey
)
SERIES = len(PALETTE)

NAMED_COLORS = {  # 0xRRGGBB, as written in #RRGGBB
    "black": 0x000000, "white": 0xFFFFFF, "gray": 0x808080, "grey": 0x808080,
    "silver": 0xC0C0C0, "red": 0xFF0000, "maroon": 0x800000, "green": 0x008000,
    "lime": 0x00FF00, "blue": 0x0000FF, "navy": 0x000080, "yellow": 0xFFFF00,
    "orange": 0xFFA500, "purple": 0x800080, "teal": 0x008080, "cyan": 0x00FFFF,
    "magenta": 0xFF00FF, "brown": 0xA52A2A, "pink": 0xFFC0CB, "olive": 0x808000,
}
LAST_SYSTEM_COLOR = 30


def whole(name: str, value: Any, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {number}")
    return number


def _by_name(name: str, value: Any, names: Dict[str, int], numbers_: Sequence[int], what: str) -> int:
    if isinstance(value, str):
        text = value.strip().lower()
        if text in names:
            return names[text]
        if text.isdigit() and int(text) in numbers_:
            return int(text)
    elif isinstance(value, numbers.Integral) and not isinstance(value, bool):
        if int(value) in numbers_:
            return int(value)
    else:
        raise TypeError(f"{name} must be a str or an int, not {type(value).__name__}")
    raise ValueError(f"unknown {name} {value!r}: use {what}")


def kind(value: Any) -> int:
    return _by_name("kind", value, KINDS, (0, 1, 2), "'overlap', 'side', 'stacked' or 0-2")


def marker(value: Any) -> int:
    return _by_name(
        "marker", value, MARKERS, tuple(MARKERS.values()),
        "'none', 'triangle', 'square', 'circle', 'diamond' or 0, 1, 2, 4, 8",
    )


def size(value: Any) -> Tuple[int, int]:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError(f"size must be (width, height), not {value!r}")
    width, height = (whole(f"size[{i}]", v, 1, INT32_MAX) for i, v in enumerate(value))
    return width, height


def text(name: str, value: Any) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{name} must not hold a NUL character")
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError as error:
        raise ValueError(f"{name} is not valid text: {error}") from None


def _ole_from_rgb(r: int, g: int, b: int) -> int:
    return r | g << 8 | b << 16


def color(name: str, value: Any) -> int:
    """An OLE colour from '#RRGGBB', '#RGB', a colour name, (r, g, b) or an OLE colour."""
    if isinstance(value, str):
        written = value.strip().lower()
        digits = written[1:]
        if written.startswith("#") and len(digits) in (3, 6) and all(c in "0123456789abcdef" for c in digits):
            if len(digits) == 3:
                digits = "".join(c * 2 for c in digits)
            rgb = int(digits, 16)
            return _ole_from_rgb(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF)
        if written in NAMED_COLORS:
            rgb = NAMED_COLORS[written]
            return _ole_from_rgb(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF)
        raise ValueError(f"{name}: {value!r} is not a colour (use '#RRGGBB', (r, g, b) or a name such as 'navy')")
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        ole = whole(name, value, 0, UINT32_MAX)
        form = ole >> 24
        if form == 0x80 and ole & 0xFFFFFF <= LAST_SYSTEM_COLOR or form <= 0x02:
            return ole
        raise ValueError(
            f"{name}: {ole:#010x} is not an OLE colour (0x00BBGGRR, the palette forms "
            "0x01xxxxxx and 0x02xxxxxx, or a system colour 0x80000000 to 0x8000001E)"
        )
    if isinstance(value, (tuple, list)) and len(value) == 3:
        r, g, b = (whole(f"{name}[{i}]", v, 0, 255) for i, v in enumerate(value))
        return _ole_from_rgb(r, g, b)
    raise TypeError(f"{name} must be '#RRGGBB', (r, g, b) or an OLE colour int, not {value!r}")


def colors(series: Optional[Sequence[Any]], background: Any) -> Tuple[int, ...]:
    """The background and the ten series colours; None keeps a default."""
    chosen = [WHITE if background is None else color("background", background), *PALETTE]
    if series is None:
        return tuple(chosen)
    if isinstance(series, (str, bytes)) or not hasattr(series, "__len__"):
        raise TypeError(f"colors must be a sequence of colours, not {series!r}")
    if len(series) > SERIES:
        raise ValueError(f"colors gives {len(series)} colours, but a chart has at most {SERIES} series")
    for j, value in enumerate(series):
        if value is not None:
            chosen[j + 1] = color(f"colors[{j}]", value)
    return tuple(chosen)


def ctypes_colors(entries: Tuple[int, ...]) -> Any:
    return (ctypes.c_uint32 * len(entries))(*entries)


def red_blue_exchanged(entries: Tuple[int, ...]) -> Optional[Tuple[int, ...]]:
    """The colours with red and blue exchanged, or None when one is a system colour or
    a palette index (0x01xxiiii: an entry of the default palette), which only the
    library resolves into red, green and blue.

    Drawn with them, the library's BMP holds red, green and blue in the order a PNG
    wants: the only colours it adds of its own (black text and lines, grey grid,
    white border) read the same either way."""
    if any(ole >> 24 in (0x80, 0x01) for ole in entries):
        return None
    return tuple(ole & 0xFF00FF00 | (ole & 0xFF) << 16 | (ole >> 16) & 0xFF for ole in entries)
