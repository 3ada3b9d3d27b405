# SPDX-License-Identifier: MIT
"""Tables as the core reads them: rows x cols doubles row by row, NaN a missing value.

A table is a sequence of rows, a 1-D sequence (one series), a NumPy array of one or
two dimensions, or a pandas DataFrame or Series.
"""
from __future__ import annotations

import math
import numbers
import sys
from array import array
from itertools import chain
from typing import Any, NamedTuple, Optional

# rows x cols + 1 values must be indexable in 32 bits.
MAX_VALUES = 2**31 - 1
INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1


class Table(NamedTuple):
    values: Any  # array('d') or a NumPy float64 array of rows x cols values
    address: int
    rows: int
    cols: int
    label_base: Optional[int] = None  # the first label of a DataFrame's integer index
    selected: bool = False  # the columns option was applied here (by name or position)
    notice: Optional[str] = None  # a warning about how the table is read


def convert(table: Any, columns: Any = None) -> Table:
    pandas = sys.modules.get("pandas")  # only a frame's owner can have made one
    if pandas is not None and isinstance(table, (pandas.DataFrame, pandas.Series)):
        return _from_pandas(pandas, table, columns)
    numpy = sys.modules.get("numpy")
    if numpy is not None and not isinstance(table, (list, tuple)):
        if isinstance(table, numpy.ndarray) or hasattr(table, "__array__"):
            return _from_array(numpy, table)
    return _from_rows(table)


def from_values(raw: bytes, rows: int, cols: int) -> Table:
    """A table of rows x cols doubles given as their bytes, as a Chart keeps them."""
    values = array("d")
    values.frombytes(raw)
    if len(values) != rows * cols:
        raise ValueError(f"{len(values)} values are no table of {rows} rows x {cols} columns")
    if not values:
        values.append(math.nan)
    return Table(values, values.buffer_info()[0], rows, cols)


def _check_shape(rows: int, cols: int) -> None:
    if cols == 0:
        raise ValueError("the table's rows hold no values: a row needs at least one")
    if rows * cols + 1 > MAX_VALUES:
        raise ValueError(
            f"a table of {rows} rows x {cols} columns is too large: "
            f"rows x columns may be at most {MAX_VALUES - 1}"
        )


def _from_array(numpy: Any, table: Any) -> Table:
    a = numpy.asarray(table)
    if isinstance(table, numpy.ma.MaskedArray) and a.dtype.kind in "biuf":
        a = table.astype(numpy.float64).filled(numpy.nan)
    if a.ndim == 1:  # one series
        a = a.reshape(-1, 1)
    if a.ndim != 2:
        raise ValueError(f"a table array needs one or two dimensions (rows, columns), not {a.ndim}")
    if a.dtype.kind == "O":
        return _from_rows(a.tolist())
    if a.dtype.kind not in "biuf":
        raise TypeError(f"a table array must hold numbers, not {a.dtype}")
    rows, cols = a.shape
    _check_shape(rows, cols)
    # One pass: a C-contiguous float64 array is copied as it is, any other converted.
    values = numpy.empty(max(rows * cols, 1), dtype=numpy.float64)
    numpy.copyto(values[: rows * cols].reshape(rows, cols), a, casting="unsafe")
    return Table(values, values.ctypes.data, rows, cols)


def _is_missing(value: Any) -> bool:
    """None, pd.NA and pd.NaT (NaN is a float, and missing as the core reads it)."""
    if value is None:
        return True
    pandas = sys.modules.get("pandas")
    return pandas is not None and (value is pandas.NA or value is pandas.NaT)


def _is_number(value: Any) -> bool:
    if isinstance(value, numbers.Number):
        return not isinstance(value, complex)
    numpy = sys.modules.get("numpy")  # its bool is no numbers.Number, unlike Python's
    return numpy is not None and isinstance(value, numpy.bool_) or _is_missing(value)


def _from_rows(table: Any) -> Table:
    if isinstance(table, (str, bytes, bytearray, dict)) or not hasattr(table, "__iter__"):
        raise TypeError(
            f"a table is a sequence of rows, a sequence of numbers or an array, not {type(table).__name__}"
        )
    rows_of = table if hasattr(table, "__len__") else list(table)  # a generator or iterator, read once
    if len(rows_of) > 0 and _is_number(rows_of[0]):
        rows_of = [[v] for v in rows_of]  # a 1-D sequence: one series, each value checked
    at_once = _plain_rows(rows_of)
    if at_once is not None:
        return at_once
    values = array("d")
    cols = -1
    rows = 0
    for r, row in enumerate(rows_of):
        if isinstance(row, (str, bytes, bytearray, dict)) or not hasattr(row, "__len__"):
            raise TypeError(f"row {r} is {type(row).__name__}, not a sequence of numbers")
        n = len(row)
        if cols < 0:
            cols = n
            _check_shape(0, cols)
        elif n != cols:
            raise ValueError(f"row {r} has {n} values, but row 0 has {cols}: rows must be equal")
        start = len(values)
        try:
            values.extend(row)
        except (TypeError, OverflowError):
            del values[start:]
            _extend_slowly(values, row, r)
        if len(values) != start + cols:
            raise ValueError(f"row {r} gave {len(values) - start} values, but its length is {n}")
        rows = r + 1
    if cols < 0:
        cols = 1  # no rows: the chart holds one empty category
    _check_shape(rows, cols)
    if not values:
        values.append(math.nan)  # an address to pass; no value is read
    return Table(values, values.buffer_info()[0], rows, cols)


_PLAIN = {list, tuple}


def _plain_rows(rows: Any) -> Optional[Table]:
    """Lists or tuples of numbers, all of one length, converted in a few passes that
    run in C; None for anything else, which the loop over the rows converts or
    refuses, row by row. The GIL is held all along: the less time here, the less
    threads drawing at once wait on each other."""
    if type(rows) not in _PLAIN or not rows or not set(map(type, rows)) <= _PLAIN:
        return None
    lengths = set(map(len, rows))
    cols = lengths.pop()
    if lengths or cols == 0:
        return None
    _check_shape(len(rows), cols)
    try:
        values = array("d", chain.from_iterable(rows))
    except (TypeError, OverflowError):  # a missing value or a fault
        return None
    return Table(values, values.buffer_info()[0], len(rows), cols)


def _extend_slowly(values: "array[float]", row: Any, r: int) -> None:
    """A row with missing values or a fault: value by value, naming the bad one."""
    for c, v in enumerate(row):
        if _is_missing(v):
            values.append(math.nan)
            continue
        try:
            values.append(v)
        except TypeError:
            raise TypeError(f"row {r}, column {c}: {v!r} is not a number") from None
        except OverflowError:
            raise ValueError(f"row {r}, column {c}: {v!r} is too large for a double") from None


def _pick(pandas: Any, frame: Any, columns: Any) -> Any:
    """The frame's columns named or numbered (from 0) by `columns`, in that order."""
    if isinstance(columns, (str, bytes)) or not hasattr(columns, "__iter__"):
        raise TypeError(f"columns of a DataFrame must be a sequence of names or positions, not {columns!r}")
    picked = []
    for i, which in enumerate(columns):
        if isinstance(which, numbers.Integral) and not isinstance(which, bool) and which not in frame.columns:
            if not 0 <= int(which) < frame.shape[1]:
                raise ValueError(f"columns[{i}]: no column {int(which)} (the DataFrame has {frame.shape[1]})")
            picked.append(frame.iloc[:, int(which)])
        elif which in frame.columns:
            picked.append(frame[which])
        else:
            raise ValueError(f"columns[{i}]: the DataFrame has no column {which!r}")
    if not picked:
        raise ValueError("columns selects no column")
    return pandas.concat(picked, axis=1)


def _from_pandas(pandas: Any, table: Any, columns: Any) -> Table:
    import numpy

    frame = table.to_frame() if isinstance(table, pandas.Series) else table
    # Names and positions pick the frame's columns here; the command's text (a str) is
    # applied by the core, as the command applies it.
    picked = columns is not None and not isinstance(columns, str)
    if picked:
        frame = _pick(pandas, frame, columns)
    types = pandas.api.types
    for name, column in frame.items():
        if not types.is_numeric_dtype(column.dtype) and not types.is_bool_dtype(column.dtype):
            raise TypeError(
                f"column {name!r} holds {column.dtype}, not numbers: leave it out with columns=[...]"
            )
    rows, cols = frame.shape
    _check_shape(rows, cols)
    values = numpy.empty(max(rows * cols, 1), dtype=numpy.float64)
    block = values[: rows * cols].reshape(rows, cols)
    for c in range(cols):  # nullable columns (Int64, Float64) give their pd.NA as NaN
        block[:, c] = frame.iloc[:, c].to_numpy(dtype=numpy.float64, na_value=numpy.nan)
    base, notice = _label_base(pandas, frame.index)
    return Table(values, values.ctypes.data, rows, cols, base, picked, notice)


def _label_base(pandas: Any, index: Any) -> "tuple[Optional[int], Optional[str]]":
    """The numbering of the categories a frame's index gives, and a warning when it
    gives none: an integer index that steps by one numbers them from its first label;
    the default index (0, 1, 2, ...) leaves them numbered from label_base (1). Any
    other index (gaps, dates, text) cannot be drawn under the categories, which are
    numbered: labels 1 to N, and a warning that says so."""
    if len(index) == 0 or (isinstance(index, pandas.RangeIndex) and index.start == 0 and index.step == 1):
        return None, None
    if pandas.api.types.is_integer_dtype(index.dtype) and index.nlevels == 1 and not index.hasnans:
        import numpy

        first = int(index[0])
        steps = numpy.diff(index.to_numpy())  # in the index's own type: no wrap for uint64
        if bool((steps == 1).all()):
            if INT32_MIN <= first <= INT32_MAX:
                return first, None
            return None, (f"the DataFrame's index starts at {first}, past the labels' range "
                          f"({INT32_MIN} to {INT32_MAX}): the categories are labelled 1 to {len(index)} "
                          "(give label_base to number them otherwise)")
    return None, (f"the DataFrame's index ({_shown(index)}) does not number its rows one by one: "
                  f"the categories are labelled 1 to {len(index)} (give label_base to number them otherwise)")


def _shown(index: Any) -> str:
    labels = [" ".join(str(label).split()) for label in index[:3]]
    return ", ".join(labels) + (", ..." if len(index) > 3 else "")

