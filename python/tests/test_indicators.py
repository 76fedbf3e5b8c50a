"""forecast, ma_close, ma_var and the look-backs against the native exports."""

import numpy as np
import pytest

import rarere
from conftest import assert_bits_from, assert_same_bits, random_walk

SERIES_CASES = [("sample", None), ("walk", 0), ("walk", 1), ("walk", 1500), ("walk", 5000)]


def closes(kind, count, sample):
    return sample[2] if kind == "sample" else random_walk(count, seed=count)[2]


@pytest.mark.parametrize("kind,count", SERIES_CASES)
@pytest.mark.parametrize("n,start", [(2, 0), (14, 0), (14, 37), (200, 3), (14, "last")])
def test_forecast_matches_native(reference, sample, kind, count, n, start):
    series = closes(kind, count, sample)
    last = max(len(series) - 1, 0)
    start = last if start == "last" else min(start, last)
    returned, buffer = reference.indicator("FORCAST", series, n, start)
    assert returned == start + n - 1
    assert_bits_from(rarere.forecast(series, n, start), buffer, returned)


@pytest.mark.parametrize("kind,count", SERIES_CASES)
@pytest.mark.parametrize("n", [1, 20, 200])
def test_ma_close_matches_native(reference, sample, kind, count, n):
    close = closes(kind, count, sample)
    returned, buffer = reference.indicator("MYMACLOSE", close, n)
    assert returned == n - 1 == rarere.ma_close_lookback(n)
    assert_bits_from(rarere.ma_close(close, n), buffer, returned)


@pytest.mark.parametrize("kind,count", SERIES_CASES)
@pytest.mark.parametrize("n,start", [(1, 0), (20, 0), (20, 33), (200, 9)])
def test_ma_var_matches_native(reference, sample, kind, count, n, start):
    close = closes(kind, count, sample)
    start = min(start, max(len(close) - 1, 0))
    returned, buffer = reference.indicator("MYMAVAR", close, n, start)
    assert returned == start + n - 1
    assert_bits_from(rarere.ma_var(close, n, start), buffer, returned)


# The averages go out a stretch of bars at a time: windows across the
# stretches' edges, and periods longer than a stretch.
@pytest.mark.parametrize("n,start", [(1, 0), (20, 0), (20, 16390), (20000, 0), (70000, 3)])
def test_averages_over_many_bars_match_native(reference, n, start):
    close = random_walk(100_003, seed=n)[2]
    returned, buffer = reference.indicator("MYMACLOSE", close, n)
    assert_bits_from(rarere.ma_close(close, n), buffer, returned)
    returned, buffer = reference.indicator("MYMAVAR", close, n, start)
    assert_bits_from(rarere.ma_var(close, n, start), buffer, returned)


@pytest.mark.parametrize("n", [-16777216, -3, 0, 1, 2, 20, 16777216])
def test_lookbacks_match_native(reference, n):
    assert rarere.ma_close_lookback(n) == reference.lookback("MYMACLOSE_CALC_PREV", n) == n - 1
    assert rarere.ma_var_lookback(n) == reference.lookback("MYMAVAR_CALC_PREV", n) == n - 1


def test_hand_computed_values():
    f32 = np.float32
    nan = np.nan
    np.testing.assert_array_equal(
        rarere.ma_close([1, 1, 2, 4, 8, 16, 32, 64], 3),
        np.array([nan, nan, 1.3333334, 2.3333333, 4.6666665, 9.333333, 18.666666, 37.333332], dtype=f32))
    np.testing.assert_array_equal(
        rarere.ma_var([1, 1, 2, 4, 8, 16, 32, 64], 3, start=4),
        np.array([nan] * 6 + [18.666666, 37.333332], dtype=f32))
    np.testing.assert_array_equal(rarere.forecast([1, 2, 4, 8, 16], 3),
                                  np.array([nan, nan, 3.8333333, 7.6666665, 15.333333], dtype=f32))
    np.testing.assert_array_equal(rarere.forecast([1, 2, 4, 8, 16], 2), np.array([nan, 2, 4, 8, 16], dtype=f32))


@pytest.mark.parametrize("call", [
    lambda v: rarere.forecast(v, 6),
    lambda v: rarere.forecast(v, 2, start=4),
    lambda v: rarere.ma_close(v, 6),
    lambda v: rarere.ma_var(v, 3, start=3),
])
def test_window_beyond_the_data_leaves_every_element_nan(call):
    out = call([1.0, 2.0, 3.0, 4.0, 5.0])
    assert out.dtype == np.float32 and out.shape == (5,) and np.isnan(out).all()


@pytest.mark.parametrize("call", [
    lambda v: rarere.forecast(v, 3),
    lambda v: rarere.ma_close(v, 3),
    lambda v: rarere.ma_var(v, 3),
])
def test_empty_input_gives_an_empty_array(call):
    out = call([])
    assert out.dtype == np.float32 and out.shape == (0,)


def test_whole_valued_numbers_of_any_type_are_accepted():
    close = random_walk(100)[2]
    expected = rarere.ma_close(close, 7)
    for n in (7.0, np.int64(7), np.float32(7.0), np.uint8(7)):
        assert_same_bits(rarere.ma_close(close, n), expected)
    assert_same_bits(rarere.forecast(close, 7.0, start=np.int32(3)), rarere.forecast(close, 7, 3))


def test_float64_closes_round_to_nearest_float32():
    close = random_walk(3000, seed=5)[2].astype(np.float64) + 1e-5
    rounded = close.astype(np.float32)
    assert_same_bits(rarere.ma_close(close, 20), rarere.ma_close(rounded, 20))
    assert_same_bits(rarere.ma_var(close, 20, 5), rarere.ma_var(rounded, 20, 5))
    assert_same_bits(rarere.forecast(close, 20, 5), rarere.forecast(rounded, 20, 5))
