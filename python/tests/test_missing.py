"""Missing and suspect prices, by the rules of the rarere tool's bar files:
a bar with some prices missing is refused, rows with all of them missing are
left out of the pass, suspect bars are kept with one warning a kind."""

import warnings

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_bits_from, assert_same_bits, read_sample


@pytest.fixture
def bars():
    return [a.copy() for a in read_sample()]


@pytest.mark.parametrize("column,names", [(0, "high is"), (1, "low is"), (2, "close is")])
def test_a_bar_with_some_prices_missing_is_refused_by_position(bars, column, names):
    bars[column][100] = np.nan
    with pytest.raises(ValueError, match=f"^{names} missing at position 100 while the bar has other prices"):
        rarere.engine(*bars)


def test_the_refusal_names_the_index_label(bars):
    index = pd.date_range("2004-08-19", periods=len(bars[0]), freq="B")
    high, low, close = (pd.Series(a, index=index) for a in bars)
    high[100] = low[100] = np.nan
    with pytest.raises(ValueError, match=r"high and low are missing at position 100 \(index label 2005-01-06"):
        rarere.engine(high, low, close)
    frame = pd.DataFrame({"high": high, "low": low, "close": close}).iloc[::-1]
    with pytest.raises(ValueError, match=r"at position 946 \(index label 2005-01-06"):
        rarere.engine_frame(frame)


def test_rows_without_prices_are_left_out_and_get_nan(bars):
    holidays = [0, 5, 6, 300, len(bars[0]) - 1]
    with_holes = [a.copy() for a in bars]
    for a in with_holes:
        a[holidays] = np.nan
    kept = np.setdiff1d(np.arange(len(bars[0])), holidays)
    with pytest.warns(rarere.BarWarning, match=r"^5 rows skipped: their prices are all missing.*the first at position 0$"):
        got = rarere.engine(*with_holes)
    expected = rarere.engine(*(a[kept] for a in bars))
    for name in rarere.ENGINE_SERIES:
        assert np.isnan(got[name][holidays]).all()
        assert_same_bits(got[name][kept], expected[name])
    with pytest.raises(ValueError, match=r"high, low and close are missing at position 0, and on 5 rows in all"):
        rarere.engine(*with_holes, skip_missing=False)


def test_missing_closes_of_the_averages_are_left_out(bars):
    close = bars[2].astype(np.float64)
    holes = [3, 40, 41, 900]
    with_holes = close.copy()
    with_holes[holes] = np.nan
    kept = np.setdiff1d(np.arange(len(close)), holes)
    with pytest.warns(rarere.BarWarning, match="4 rows skipped"):
        average = rarere.ma_close(with_holes, 20)
        from_start = rarere.ma_var(with_holes, 20, start=41)
    assert np.isnan(average[holes]).all() and np.isnan(from_start[holes]).all()
    assert_same_bits(average[kept], rarere.ma_close(close[kept], 20))
    # start 41 is a hole: the valid part starts at the next close that runs.
    assert_bits_from(from_start[kept], rarere.ma_var(close[kept], 20, start=39), 39 + 19)
    with pytest.raises(ValueError, match="close is missing at position 3, and on 4 rows in all"):
        rarere.ma_close(with_holes, 20, skip_missing=False)


def test_no_close_from_start_on_leaves_every_average_nan():
    with pytest.warns(rarere.BarWarning, match="2 rows skipped"):
        out = rarere.ma_var([1.0, 2.0, 3.0, np.nan, np.nan], 1, start=3)
    assert np.isnan(out).all()


def test_an_all_missing_security_gives_nan_everywhere():
    nan = np.full(10, np.nan)
    with pytest.warns(rarere.BarWarning, match="10 rows skipped"):
        out = rarere.engine(nan, nan, nan)
    assert all(np.isnan(out[name]).all() for name in rarere.ENGINE_SERIES)


SUSPECTS = [
    # (row changes, the warning)
    ({"low": -1.0}, r"1 bar with a zero or negative price, kept: .*; at position 7$"),
    ({"high": 0.5, "low": 0.7, "close": 0.6}, r"1 bar with the high below the low, kept as they are; at position 7$"),
    ({"close": 1000.0}, r"1 bar with the close outside high to low, kept as they are; at position 7$"),
]


@pytest.mark.parametrize("change,message", SUSPECTS)
def test_suspect_bars_warn_once_a_kind(bars, change, message):
    columns = {"high": 0, "low": 1, "close": 2}
    for key, value in change.items():
        bars[columns[key]][7] = value
    with pytest.warns(rarere.BarWarning, match=message) as caught:
        rarere.engine(*bars)
    assert len(caught) == 1


def test_one_warning_counts_every_bar_of_its_kind(bars):
    bars[0][[30, 10, 20]] = bars[1][[30, 10, 20]] - 1
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rarere.engine(*bars)
    assert [str(w.message) for w in caught] == [
        "3 bars with the high below the low, kept as they are; the first at position 10"
    ]
    assert caught[0].filename == __file__


def test_clean_bars_warn_nothing(bars):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        rarere.engine(*bars)
        rarere.ma_close(bars[2], 5)
