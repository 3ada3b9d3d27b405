"""Tables as the library reads them: rows x cols doubles row by row and one value more.

The value past the last row would open one more category in series 0; it is always
the missing value here, so every chart ends with one empty category, as with the
plotvane command. Missing values (None, NaN) are passed as the library marks them.
"""
from __future__ import annotations

import sys
from array import array
from typing import Any, NamedTuple

from ._library import MISSING_VALUE

# rows x cols + 1 values must be indexable in 32 bits.
MAX_VALUES = 2**31 - 1


class Table(NamedTuple):
    values: Any  # array('d') or a NumPy float64 array of rows x cols + 1 values
    address: int
    rows: int
    cols: int


def convert(table: Any) -> Table:
    numpy = sys.modules.get("numpy")  # only an array's owner can have made one
    if numpy is not None and not isinstance(table, (list, tuple)):
        if isinstance(table, numpy.ndarray) or hasattr(table, "__array__"):
            return _from_array(numpy, table)
    return _from_rows(table)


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
    if a.ndim != 2:
        raise ValueError(f"a table array needs two dimensions (rows, columns), not {a.ndim}")
    if a.dtype.kind == "O":
        return _from_rows(a.tolist())
    if a.dtype.kind not in "biuf":
        raise TypeError(f"a table array must hold numbers, not {a.dtype}")
    rows, cols = a.shape
    _check_shape(rows, cols)
    # One pass: a C-contiguous float64 array is copied as it is, any other converted
    # on the way, into a block one value longer.
    values = numpy.empty(rows * cols + 1, dtype=numpy.float64)
    numpy.copyto(values[:-1].reshape(rows, cols), a, casting="unsafe")
    values[-1] = MISSING_VALUE
    return Table(values, values.ctypes.data, rows, cols)


def _not_a_row(row: Any) -> bool:
    return isinstance(row, (str, bytes, bytearray, dict)) or not hasattr(row, "__len__")


def _from_rows(table: Any) -> Table:
    if isinstance(table, (str, bytes, bytearray, dict)) or not hasattr(table, "__iter__"):
        raise TypeError(
            f"a table is a sequence of rows or a 2-D array, not {type(table).__name__}"
        )
    values = array("d")
    cols = -1
    rows = 0
    for r, row in enumerate(table):
        if _not_a_row(row):
            raise TypeError(
                f"row {r} is {type(row).__name__}, not a sequence of numbers"
            )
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
    values.append(MISSING_VALUE)
    return Table(values, values.buffer_info()[0], rows, cols)


def _extend_slowly(values: "array[float]", row: Any, r: int) -> None:
    """A row with missing values or a fault: value by value, naming the bad one."""
    for c, v in enumerate(row):
        if v is None:
            values.append(MISSING_VALUE)
            continue
        try:
            values.append(v)
        except TypeError:
            raise TypeError(f"row {r}, column {c}: {v!r} is not a number") from None
        except OverflowError:
            raise ValueError(f"row {r}, column {c}: {v!r} is too large for a double") from None
