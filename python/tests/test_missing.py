# SPDX-License-Identifier: MIT
"""None, NaN, pd.NA and pd.NaT are missing values in every input form: rows of
lists, one flat series, generators and other iterables, arrays of objects."""
from __future__ import annotations

import math

import numpy as np
import pytest

import plotvane

pd = pytest.importorskip("pandas")

MISSING = {"None": None, "NaN": math.nan, "np.nan": np.nan, "pd.NA": pd.NA, "pd.NaT": pd.NaT}
SERIES = [3.0, None, 7.5, 1.0]


def expected_series():
    return plotvane.render([[v] for v in SERIES], format="bmp")


def forms(values):
    return {
        "list": list(values),
        "tuple": tuple(values),
        "generator": (v for v in values),
        "iterator": iter(list(values)),
        "map": map(lambda v: v, values),
        "object array": np.array(values, dtype=object),
    }


@pytest.mark.parametrize("missing", MISSING.values(), ids=MISSING.keys())
def test_a_flat_series_with_a_missing_value(missing):
    values = [missing if v is None else v for v in SERIES]
    for form, table in forms(values).items():
        assert plotvane.render(table, format="bmp") == expected_series(), form


@pytest.mark.parametrize("missing", MISSING.values(), ids=MISSING.keys())
def test_rows_with_a_missing_value(missing):
    rows = [[1, 2], [3, missing], [missing, 4]]
    expected = plotvane.render([[1, 2], [3, None], [None, 4]], format="bmp")
    for form, table in {"lists": rows, "generator of rows": (r for r in rows),
                        "object array": np.array(rows, dtype=object)}.items():
        assert plotvane.render(table, format="bmp") == expected, form


def test_missing_first_is_still_one_series():
    assert plotvane.render([pd.NaT, 1], format="bmp") == plotvane.render([[None], [1]], format="bmp")


def test_an_empty_generator_is_an_empty_table():
    assert plotvane.render((v for v in []), format="bmp") == plotvane.render([], format="bmp")


def test_a_generator_of_text_still_names_the_value():
    with pytest.raises(TypeError, match="'x' is not a number"):
        plotvane.render(v for v in [1, "x"])
