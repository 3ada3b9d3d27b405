# SPDX-License-Identifier: MIT
"""The chart's settings as the core takes them: the command's option names and value
forms. Only the Python types are checked here; the core checks the values, with the
command's words."""
from __future__ import annotations

import numbers
import textwrap
from typing import Any, Dict, List, Optional, Tuple

# Keyword names are the command's long options with _ for -; `kind` is --type (a
# keyword named type would hide the builtin).
RENAMED = {"kind": "type"}


def command_name(keyword: str) -> str:
    return RENAMED.get(keyword, keyword.replace("_", "-"))


def keyword_name(option: str) -> str:
    for keyword, name in RENAMED.items():
        if name == option:
            return keyword
    return option.replace("-", "_")


def _whole(name: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    return int(value)


def _text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{name} must not hold a NUL character")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as error:
        raise ValueError(f"{name} is not valid text: {error}") from None
    return value


def _name_or_number(name: str, value: Any) -> str:
    if isinstance(value, str):
        return _text(name, value)
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return str(int(value))
    raise TypeError(f"{name} must be a str or an int, not {type(value).__name__}")


def _color(name: str, value: Any) -> str:
    """A colour in the command's forms: its text, an OLE colour number, or (r, g, b)."""
    if isinstance(value, str):
        if "," in value:
            raise ValueError(f"{name}: {value!r} is not a colour")
        return _text(name, value)
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return str(int(value))
    if isinstance(value, (tuple, list)) and len(value) == 3:
        channels = [_whole(f"{name}[{i}]", v) for i, v in enumerate(value)]
        for i, channel in enumerate(channels):
            if not 0 <= channel <= 255:
                raise ValueError(f"{name}[{i}] must be from 0 to 255, not {channel}")
        return "#%02x%02x%02x" % tuple(channels)
    raise TypeError(f"{name} must be '#RRGGBB', a colour name, (r, g, b) or an OLE colour int, not {value!r}")


def _size(value: Any) -> str:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
        raise TypeError(f"size must be (width, height), not {value!r}")
    width, height = (_whole(f"size[{i}]", v) for i, v in enumerate(value))
    return f"{width}x{height}"


def _colors(value: Any) -> str:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__"):
        raise TypeError(f"colors must be a sequence of colours, not {value!r}")
    return ",".join("" if c is None else _color(f"colors[{j}]", c) for j, c in enumerate(value))


def columns_text(value: Any) -> str:
    """The command's 1-based column list, from its own text or from 0-based positions."""
    if isinstance(value, str):
        return _text("columns", value)
    if isinstance(value, (bytes, dict)) or not hasattr(value, "__iter__"):
        raise TypeError(f"columns must be a sequence of positions or the command's list, not {value!r}")
    positions = []
    for i, position in enumerate(value):
        if isinstance(position, str):
            raise TypeError(f"columns[{i}]: {position!r} names a column, which only a DataFrame has")
        number = _whole(f"columns[{i}]", position)
        if number < 0:
            raise ValueError(f"columns[{i}] must be a position from 0, not {number}")
        positions.append(str(number + 1))
    if not positions:
        raise ValueError("columns selects no column")
    return ",".join(positions)


# The options whose Python forms differ from the command's words; the others are
# converted by the kind of value the core's table gives them (converter).
_CONVERTERS = {
    "kind": lambda v: _name_or_number("kind", v),
    "marker": lambda v: _name_or_number("marker", v),
    "size": _size,
    "background": lambda v: _color("background", v),
    "colors": _colors,
    "columns": columns_text,
}


def converter(keyword: str, values: str) -> Any:
    """How a keyword's value is checked and written for the core: its own way, or by
    the words of the core's table (text: a str; a whole number: an int)."""
    special = _CONVERTERS.get(keyword)
    if special is not None:
        return special
    if values == "text":
        return lambda v: _text(keyword, v)
    if values.startswith("a whole number"):
        return lambda v: str(_whole(keyword, v))
    return None


def settings(options: Dict[str, Any], known: Dict[str, str]) -> List[Tuple[bytes, bytes]]:
    """(option name, value) pairs for the core; None leaves an option to its default.
    `known` maps the core's option names to the values its table gives them."""
    pairs = []
    for keyword, value in options.items():
        option = command_name(keyword)
        convert = converter(keyword, known[option]) if option in known and option != "format" else None
        if convert is None:
            raise TypeError(f"unknown option {keyword!r}")
        if value is None:
            continue
        pairs.append((option.encode(), convert(value).encode("utf-8")))
    return pairs


def python_form(values: str, default: str) -> str:
    """The values of the core's table as a Python caller gives them: its text a str,
    its whole numbers ints (None for one chosen from the data)."""
    if values == "text":
        return "a str"
    form = values.replace("a whole number", "an int")
    return form + ", or None" if "from the data" in default else form


def describe(table: str, python_forms: Optional[Dict[str, str]] = None) -> str:
    """The options of the core's table (name, values, default, meaning a line) as a
    docstring section in the style of the command's --help."""
    lines = []
    for line in table.splitlines():
        name, values, default, meaning = line.split("\t")
        if name == "format":
            continue
        keyword = keyword_name(name)
        forms = (python_forms or {}).get(keyword) or python_form(values, default)
        lines += textwrap.wrap(f"{keyword}: {meaning}.", 84, initial_indent="    ", subsequent_indent="        ")
        lines += textwrap.wrap(f"Values: {forms}.", 84, initial_indent="        ", subsequent_indent="        ")
        lines += textwrap.wrap(f"Default: {default}.", 84, initial_indent="        ", subsequent_indent="        ")
    return "\n".join(lines)
