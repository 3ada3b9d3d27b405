# SPDX-License-Identifier: MIT
"""Charts and their errors cross process boundaries: ChartError and ChartWarning
survive pickling with what they carry, a Chart pickles and deep-copies as its table
and options, and a failing draw in a process pool reaches the caller as ChartError
while the good ones are drawn."""
from __future__ import annotations

import concurrent.futures
import copy
import multiprocessing
import pickle
import warnings

import numpy as np
import pytest

import plotvane

pd = pytest.importorskip("pandas")

ROWS = [[12.0, 9.5, 3.0], [15.0, 11.0, 4.0], [9.0, None, -1.5]]


def test_chart_error_round_trips():
    error = plotvane.ChartError("cannot write '/x/y.bmp': cannot create the file (No such file or directory): "
                                "No such file or directory", 4, "/x/y.bmp")
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is plotvane.ChartError
    assert (str(again), again.code, again.path, again.reason, again.meaning) == \
        (str(error), 4, "/x/y.bmp", error.reason, error.meaning)
    assert error.reason == "No such file or directory"
    plain = pickle.loads(pickle.dumps(plotvane.ChartError("m", 4)))
    assert (str(plain), plain.code, plain.path, plain.reason) == ("m", 4, None, None)


def test_chart_warning_round_trips():
    warning = plotvane.ChartWarning("the table has 12 columns; columns past the tenth are not drawn")
    again = pickle.loads(pickle.dumps(warning))
    assert type(again) is plotvane.ChartWarning and str(again) == str(warning)


CHARTS = {
    "lists": (ROWS, dict(kind="side", title="T", colors=[None, "navy"])),
    "array": (np.arange(24.0).reshape(6, 4), dict(kind="stacked", size=(300, 200))),
    "DataFrame with a year index": (pd.DataFrame({"a": [1, 2, 3]}, index=[2019, 2020, 2021]), {}),
    "the command's column text": (np.arange(24.0).reshape(6, 4), dict(columns="3-", kind="stacked")),
    "columns by name": (pd.DataFrame({"t": list("xyz"), "a": [1, 2, 3], "b": [3, 1, 2]}), dict(columns=["b", "a"])),
}


@pytest.mark.parametrize("table,options", CHARTS.values(), ids=CHARTS.keys())
def test_chart_pickles_and_copies(table, options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", plotvane.ChartWarning)
        chart = plotvane.Chart(table, **options)
        picture = chart.to_bytes("bmp")
        for again in (pickle.loads(pickle.dumps(chart)), copy.deepcopy(chart), copy.copy(chart)):
            assert type(again) is plotvane.Chart
            assert (again.rows, again.cols, again.size, repr(again)) == (chart.rows, chart.cols, chart.size, repr(chart))
            assert again.to_bytes("bmp") == picture


def test_a_copied_chart_does_not_share_its_table():
    values = np.arange(6.0).reshape(3, 2)
    chart = plotvane.Chart(values)
    picture = chart.to_bytes("bmp")
    again = copy.deepcopy(chart)
    del chart
    assert again.to_bytes("bmp") == picture


def draw_one(job):
    """A worker's task: the picture of a good chart, or the failure of a bad one."""
    path, table = job
    if path is None:
        return plotvane.render(table, format="bmp")
    plotvane.draw(path, table)
    return None


def render_chart(chart):
    return chart.to_bytes("png")


JOBS = [(None, ROWS), ("/nonexistent-folder/x.bmp", ROWS), (None, [[1, 2], [3, 4]])]


def check_results(results):
    """The good jobs' pictures and the bad one's ChartError, each for its job."""
    assert results[0] == plotvane.render(ROWS, format="bmp")
    assert isinstance(results[1], plotvane.ChartError)
    assert (results[1].code, results[1].path) == (4, "/nonexistent-folder/x.bmp")
    assert results[1].reason is not None
    assert results[2] == plotvane.render([[1, 2], [3, 4]], format="bmp")


def outcome(future_or_result):
    try:
        return future_or_result()
    except plotvane.ChartError as error:
        return error


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_process_pool_executor_reports_chart_error(method):
    context = multiprocessing.get_context(method)
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as pool:
        futures = [pool.submit(draw_one, job) for job in JOBS]
        check_results([outcome(f.result) for f in futures])
        chart = plotvane.Chart(ROWS, title="sent whole")
        assert pool.submit(render_chart, chart).result() == chart.to_bytes("png")


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_multiprocessing_pool_reports_chart_error(method):
    with multiprocessing.get_context(method).Pool(2) as pool:
        pending = [pool.apply_async(draw_one, (job,)) for job in JOBS]
        check_results([outcome(lambda p=p: p.get(timeout=120)) for p in pending])
        chart = plotvane.Chart(ROWS, kind="stacked")
        assert pool.apply_async(render_chart, (chart,)).get(timeout=120) == chart.to_bytes("png")
