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
