"""rarere.engine_frame: a DataFrame in, the eleven series on its index out."""

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_same_bits, read_sample


@pytest.fixture(scope="module")
def frame():
    high, low, close = read_sample()
    index = pd.date_range("2004-08-19", periods=len(close), freq="B", name="date")
    # Columns in any case and order, float64 as read_csv gives them, and one
    # column the engine does not read.
    return pd.DataFrame({"Close": close.astype(np.float64), "open": close, "HIGH": high.astype(np.float64),
                         "low": low.astype(np.float64)}, index=index)


def test_round_trip_keeps_the_index_and_the_engine_bits(frame):
    out = rarere.engine_frame(frame)
    assert list(out.columns) == list(rarere.ENGINE_SERIES)
    assert out.index.equals(frame.index)
    expected = rarere.engine(frame["HIGH"], frame["low"], frame["Close"])
    for name in rarere.ENGINE_SERIES:
        assert out[name].dtype == np.float32
        assert_same_bits(out[name].to_numpy(), expected[name])
    regime = (out["P1"] == 1).astype(int)
    assert set(regime.unique()) == {0, 1}
    assert regime.iloc[:2].eq(0).all()


def test_a_subset_of_rows_is_a_fresh_pass_over_those_bars(frame):
    part = frame.iloc[100:400]
    out = rarere.engine_frame(part)
    assert out.index.equals(part.index)
    assert np.isnan(out["UPP"].iloc[:2]).all() and not np.isnan(out["UPP"].iloc[2:]).any()


@pytest.mark.parametrize("columns,message", [
    (["high", "low"], r"frame has no close column"),
    (["high", "low", "close", "Close"], r"frame has two close columns"),
])
def test_missing_or_doubled_columns(columns, message):
    with pytest.raises(ValueError, match=message):
        rarere.engine_frame(pd.DataFrame({c: [1.0, 2.0] for c in columns}))


def test_frame_must_be_a_dataframe():
    with pytest.raises(TypeError, match="frame must be a pandas DataFrame"):
        rarere.engine_frame({"high": [1.0], "low": [1.0], "close": [1.0]})


def test_series_in_series_out_on_the_same_index_and_name(frame):
    close = frame["Close"].rename("GOOG")
    for call in (lambda c: rarere.ma_close(c, 20), lambda c: rarere.ma_var(c, 20, 5),
                 lambda c: rarere.forecast(c, 14, 3)):
        out = call(close)
        assert isinstance(out, pd.Series) and out.name == "GOOG" and out.index.equals(close.index)
        assert_same_bits(out.to_numpy(), call(close.to_numpy()))
    lines = rarere.engine(frame["HIGH"], frame["low"], frame["Close"])
    assert isinstance(lines, pd.DataFrame) and lines.index.equals(frame.index)
    assert list(lines.columns) == list(rarere.ENGINE_SERIES)


def test_columns_by_name_and_in_the_tools_header_spelling(frame):
    expected = rarere.engine_frame(frame)
    tool = frame.rename(columns={"Close": "<CLOSE>", "HIGH": " <High> ", "low": "<low>"})
    adjusted = frame.rename(columns={"Close": "Adj Close", "HIGH": "h"}).assign(close=1.0)
    for got in (rarere.engine_frame(tool), rarere.engine_frame(adjusted, high="h", close="Adj Close")):
        for name in rarere.ENGINE_SERIES:
            assert_same_bits(got[name].to_numpy(), expected[name].to_numpy())
    with pytest.raises(ValueError, match="frame has no column 'Adj' for close"):
        rarere.engine_frame(frame, close="Adj")


def test_nullable_dtypes_take_na_as_missing(frame):
    nullable = frame.astype({"Close": "Float64", "HIGH": "Float64", "low": "Float64"})
    expected = rarere.engine_frame(frame)
    got = rarere.engine_frame(nullable)
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(got[name].to_numpy(), expected[name].to_numpy())
    nullable.iloc[3, [0, 2, 3]] = pd.NA
    with pytest.warns(rarere.BarWarning, match="1 row skipped"):
        assert got.iloc[3].notna().all() and rarere.engine_frame(nullable).iloc[3].isna().all()
    nullable.iloc[5, 0] = pd.NA
    with pytest.raises(ValueError, match=r"close is missing at position 5 \(index label 2004-08-26"):
        rarere.engine_frame(nullable)


def test_newest_first_runs_oldest_first_and_keeps_the_callers_order(frame):
    expected = rarere.engine_frame(frame)
    got = rarere.engine_frame(frame.iloc[::-1])
    assert got.index.equals(frame.index[::-1])
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(got[name].to_numpy()[::-1], expected[name].to_numpy())
    close = frame["Close"]
    assert_same_bits(rarere.ma_close(close.iloc[::-1], 20).to_numpy()[::-1], rarere.ma_close(close, 20).to_numpy())
    shuffled = frame.iloc[np.r_[1, 0, 2:len(frame)]]
    with pytest.raises(ValueError, match=r"out of time order; sort it first, with sort_index\(\)"):
        rarere.engine_frame(shuffled)
    with pytest.raises(ValueError, match="out of time order"):
        rarere.ma_close(shuffled["Close"], 3)


def test_a_long_frame_by_symbol_runs_each_security_on_its_own(frame):
    part = frame.iloc[:300]
    other = frame.iloc[300:700].set_axis(frame.index[100:500])  # dates shared with A's
    long = pd.concat([part.assign(symbol="A"), other.assign(symbol="B")]).sort_index(kind="stable")
    out = rarere.engine_frame(long, by="symbol")
    assert list(out.columns) == ["symbol", *rarere.ENGINE_SERIES]
    assert out.index.equals(long.index) and (out["symbol"] == long["symbol"]).all()
    for symbol, alone in (("A", part), ("B", other)):
        expected = rarere.engine_frame(alone)
        rows = out[out["symbol"] == symbol]
        for name in rarere.ENGINE_SERIES:
            assert_same_bits(rows[name].to_numpy(), expected[name].to_numpy())
    long.iloc[np.flatnonzero(long["symbol"] == "B")[4], long.columns.get_loc("low")] = np.nan
    with pytest.raises(ValueError, match=r"^symbol='B': low is missing at position 4"):
        rarere.engine_frame(long, by="symbol")
