# SPDX-License-Identifier: MIT
"""pandas tables: a DataFrame's numeric columns and a Series draw as the same table
of lists, nullable columns' pd.NA is a missing value, and a column that is not
numbers is a TypeError naming it, unless left out."""
from __future__ import annotations

import os
import warnings

import numpy as np
import pytest

import plotvane

pd = pytest.importorskip("pandas")

SALES = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, None, -1.5], [14.0, 8.0, 6.0]]


def drawn(tmp_path, table, **options) -> bytes:
    path = tmp_path / "drawn.bmp"
    plotvane.draw(path, table, **options)
    data = path.read_bytes()
    path.unlink()
    return data


def frame(**columns) -> "pd.DataFrame":
    return pd.DataFrame(columns)


PLAIN = frame(a=[r[0] for r in SALES], b=[np.nan if r[1] is None else r[1] for r in SALES],
              c=[r[2] for r in SALES])

# (a pandas table, options, the same chart from lists and options)
CASES = {
    "a DataFrame": (PLAIN, {}, SALES, {}),
    "an integer index numbers the categories": (
        PLAIN.set_index(pd.Index([2019, 2020, 2021, 2022])), {}, SALES, {"label_base": 2019}),
    "label_base given wins": (
        PLAIN.set_index(pd.Index([2019, 2020, 2021, 2022])), {"label_base": 5}, SALES, {"label_base": 5}),
    "nullable Int64 and Float64": (
        frame(a=pd.array([12, 15, 9, 14], dtype="Int64"), b=pd.array([9.5, 11.0, pd.NA, 8.0], dtype="Float64"),
              c=pd.array([3.0, 4.0, -1.5, 6.0], dtype="Float64")), {}, SALES, {}),
    "text columns left out by name": (
        PLAIN.assign(name=list("wxyz"), when=pd.date_range("2020-01-01", periods=4))[["name", "a", "when", "b", "c"]],
        {"columns": ["a", "b", "c"]}, SALES, {}),
    "columns by position, in their order": (PLAIN, {"columns": [2, 0]}, [[r[2], r[0]] for r in SALES], {}),
    "a Series is one series": (PLAIN["a"], {}, [[r[0]] for r in SALES], {}),
    "a nullable Series": (pd.Series(pd.array([1, pd.NA, 3], dtype="Int64")), {}, [[1.0], [None], [3.0]], {}),
    "a bool column as 0 and 1": (
        frame(a=[True, False, True, True]), {}, [[1], [0], [1], [1]], {}),
    "a nullable boolean column": (
        frame(a=pd.array([True, pd.NA, False, True], dtype="boolean")), {}, [[1], [None], [0], [1]], {}),
    "an index stepping by one from below zero": (
        PLAIN.set_index(pd.Index([-2, -1, 0, 1])), {}, SALES, {"label_base": -2}),
}


@pytest.mark.parametrize("kind", ["overlap", "stacked"])
@pytest.mark.parametrize("table,options,rows,same", CASES.values(), ids=CASES.keys())
def test_pandas_tables_draw_as_their_rows(tmp_path, kind, table, options, rows, same):
    assert drawn(tmp_path, table, kind=kind, **options) == drawn(tmp_path, rows, kind=kind, **same)


def test_the_default_index_leaves_the_numbering(tmp_path):
    """An index from 0 would number the first category 0: the default index is no label."""
    assert drawn(tmp_path, PLAIN) == drawn(tmp_path, SALES)
    assert drawn(tmp_path, PLAIN.set_index(pd.RangeIndex(1, 5))) == drawn(tmp_path, SALES, label_base=1)
    assert drawn(tmp_path, PLAIN.set_index(pd.RangeIndex(7, 11))) == drawn(tmp_path, SALES, label_base=7)


def test_bools_draw_alike_in_every_form(tmp_path):
    flags = [[True, False], [False, False], [True, True]]
    expected = drawn(tmp_path, [[1, 0], [0, 0], [1, 1]])
    for form in (flags, np.array(flags), pd.DataFrame(flags), pd.DataFrame(flags, dtype="boolean"),
                 [[np.bool_(v) for v in row] for row in flags]):
        assert drawn(tmp_path, form) == expected, type(form)
    series = [True, False, True]
    expected = drawn(tmp_path, [[1], [0], [1]])
    for form in (series, [np.bool_(v) for v in series], np.array(series), pd.Series(series)):
        assert drawn(tmp_path, form) == expected, form


# Indexes that do not number the categories one by one: labels 1..N and a warning.
UNNUMBERED = {
    "a gap": pd.Index([2000, 2005, 2010, 2015]),
    "a filtered frame": pd.Index([2, 5, 8, 11]),
    "falling": pd.Index([4, 3, 2, 1]),
    "dates": pd.date_range("2020-01-01", periods=4),
    "strings": pd.Index(["w", "x", "y", "z"]),
    "floats": pd.Index([1.0, 2.0, 3.0, 4.0]),
    "two levels": pd.MultiIndex.from_tuples([(1, 1), (1, 2), (2, 1), (2, 2)]),
    "a missing label": pd.Index(pd.array([1, 2, pd.NA, 4], dtype="Int64")),
}


@pytest.mark.parametrize("index", UNNUMBERED.values(), ids=UNNUMBERED.keys())
def test_an_index_that_is_no_numbering_warns_once(tmp_path, index):
    table = PLAIN.set_index(index)
    expected = drawn(tmp_path, SALES)
    calls = {
        "draw": lambda: drawn(tmp_path, table),
        "render": lambda: plotvane.render(table, format="bmp"),
        "Chart": lambda: plotvane.Chart(table).to_bytes("bmp"),
    }
    for call, make in calls.items():
        with pytest.warns(plotvane.ChartWarning) as told:
            assert make() == expected, call
        assert len(told) == 1, call
        assert "index" in str(told[0].message) and "1 to 4" in str(told[0].message), call
        assert told[0].filename == __file__, call
    with warnings.catch_warnings():  # a label_base given is the numbering asked for
        warnings.simplefilter("error")
        assert drawn(tmp_path, table, label_base=3) == drawn(tmp_path, SALES, label_base=3)


@pytest.mark.parametrize("index", [pd.Index(np.array([2**63 + 1, 2**63 + 2, 2**63 + 3, 2**63 + 4], dtype=np.uint64)),
                                   pd.Index([2**31, 2**31 + 1, 2**31 + 2, 2**31 + 3])])
def test_an_index_past_the_labels_range_warns(tmp_path, index):
    with pytest.warns(plotvane.ChartWarning, match="past the labels' range"):
        assert drawn(tmp_path, PLAIN.set_index(index)) == drawn(tmp_path, SALES)


def test_a_nullable_integer_index_numbers(tmp_path):
    index = pd.Index(pd.array([7, 8, 9, 10], dtype="Int64"))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert drawn(tmp_path, PLAIN.set_index(index)) == drawn(tmp_path, SALES, label_base=7)


def test_a_numbering_index_of_a_slice(tmp_path):
    """rows 5 to 8 of a frame of the default index number their categories from 5."""
    big = pd.DataFrame({"a": range(20), "b": range(20, 0, -1)})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert drawn(tmp_path, big.iloc[5:9]) == drawn(tmp_path, big.iloc[5:9].values.tolist(), label_base=5)


REFUSED = {
    "a text column": (PLAIN.assign(name=list("wxyz")), {}, TypeError, "column 'name' holds object"),
    "a date column": (PLAIN.assign(when=pd.date_range("2020-01-01", periods=4)), {}, TypeError, "column 'when'"),
    "a text column still selected": (PLAIN.assign(name=list("wxyz")), {"columns": ["name"]}, TypeError, "'name'"),
    "an unknown name": (PLAIN, {"columns": ["d"]}, ValueError, "no column 'd'"),
    "a position past the frame": (PLAIN, {"columns": [3]}, ValueError, "no column 3"),
    "no columns": (PLAIN[[]], {}, ValueError, "no values"),
}


@pytest.mark.parametrize("table,options,error,words", REFUSED.values(), ids=REFUSED.keys())
def test_refused_frames(tmp_path, table, options, error, words):
    with pytest.raises(error, match=words):
        plotvane.draw(tmp_path / "a.png", table, **options)
    assert not os.listdir(tmp_path)


def test_a_frame_is_not_imported_for_lists(tmp_path):
    """pandas stays optional: a table of lists draws in a process that never imported it."""
    import subprocess
    import sys

    code = ("import sys, plotvane; plotvane.render([[1, 2, 3]]); "
            "print('pandas' in sys.modules, 'numpy' in sys.modules)")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(plotvane.__file__))))
    assert (done.returncode, done.stdout) == (0, "False False\n"), done.stderr
