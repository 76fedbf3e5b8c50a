"""Argument rules shared by every function, and the pandas conventions of
engine_frame and engine_many: time order without a time index, by= on
columns and index levels, flags as integers, columns appended to a frame."""

import warnings

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_same_bits, random_walk

H, L, C = random_walk(400, seed=4)


def frame_of(n=400, **extra):
    return pd.DataFrame({"high": H[:n], "low": L[:n], "close": C[:n], **extra})


REFUSED = [
    ("a string as prices", lambda: rarere.engine("abc", L, C), TypeError, "^high must be an array or Series, got str$"),
    ("bool prices", lambda: rarere.engine(H, L, C > 100), TypeError, "close must hold numbers, got dtype bool"),
    ("bool Series", lambda: rarere.engine(*(pd.Series(a > 100) for a in (H, L, C))), TypeError, "high must hold numbers"),
    ("skip_missing 'no' (engine)", lambda: rarere.engine(H, L, C, skip_missing="no"), TypeError,
     "skip_missing must be True or False, got str"),
    ("skip_missing 'no' (ma_close)", lambda: rarere.ma_close(C, 3, skip_missing="no"), TypeError,
     "skip_missing must be True or False"),
    ("skip_missing 1 (engine_many)", lambda: rarere.engine_many([(H, L, C)], skip_missing=1), TypeError,
     "skip_missing must be True or False, got int"),
    ("engine_many(None)", lambda: rarere.engine_many(None), TypeError,
     "securities must be a mapping of names to securities or an iterable of them, got None"),
    ("engine_many of a frame", lambda: rarere.engine_many(frame_of()), TypeError, "got DataFrame"),
]


@pytest.mark.parametrize("name, call, error, message", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_arguments_are_named(name, call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_engine_many_takes_any_iterable():
    expected = rarere.engine(H, L, C)
    for got in (rarere.engine_many(iter([(H, L, C)]))[0], rarere.engine_many((s for s in [(H, L, C)]))[0]):
        for name in rarere.ENGINE_SERIES:
            assert_same_bits(got[name], expected[name])
    assert rarere.engine_many(np.bool_(True) and [], skip_missing=np.bool_(False)) == []


def test_one_warning_for_all_securities():
    books = {}
    for k in range(3):
        h, l, c = (a.copy() for a in (H, L, C))
        l[10 + k] = h[10 + k] + 1
        books[f"S{k}"] = (h, l, c)
    with pytest.warns(rarere.BarWarning) as caught:
        rarere.engine_many(books)
    assert len(caught) == 1
    assert str(caught[0].message) == (
        "3 bars in 3 securities with the high below the low, kept as they are; the first in security 'S0' "
        "at position 10"
    )


@pytest.mark.parametrize("make", [lambda d: d.astype(str), lambda d: d], ids=["text", "datetime64"])
def test_a_date_column_newest_first_warns_and_time_orders_by_it(make):
    dates = pd.date_range("2001-01-01", periods=400, freq="D")[::-1]
    frame = frame_of(date=make(pd.Series(dates)))
    with pytest.warns(rarere.BarWarning, match=r"column 'date' runs newest first.*pass time='date'"):
        as_rows = rarere.engine_frame(frame)
    assert_same_bits(as_rows["UPP"].to_numpy(), rarere.engine(H, L, C)["UPP"])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        by_time = rarere.engine_frame(frame, time="date")
    assert by_time.index.equals(frame.index)
    oldest_first = rarere.engine(*(np.ascontiguousarray(a[::-1]) for a in (H, L, C)))
    assert_same_bits(by_time["UPP"].to_numpy()[::-1], oldest_first["UPP"])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        rarere.engine_frame(frame.iloc[::-1])  # oldest first: nothing to say


def long_frame():
    dates = pd.date_range("2001-01-01", periods=200, freq="D")
    a = frame_of(200).set_index(dates).assign(symbol="A")
    b = pd.DataFrame({"high": H[200:], "low": L[200:], "close": C[200:]}, index=dates).assign(symbol="B")
    return pd.concat([a, b]).sort_index(kind="stable")


def test_by_an_index_level_joins_back_onto_the_frame():
    frame = long_frame().set_index("symbol", append=True)
    frame.index.names = ["date", "symbol"]
    out = rarere.engine_frame(frame, by="symbol")
    assert out.index.equals(frame.index) and list(out.columns) == list(rarere.ENGINE_SERIES)
    joined = frame.join(out)
    for symbol, part in (("A", slice(0, 200)), ("B", slice(200, 400))):
        alone = rarere.engine(H[part], L[part], C[part])
        rows = joined.xs(symbol, level="symbol")
        assert_same_bits(rows["UPP"].to_numpy(), alone["UPP"])
    newest = frame.iloc[::-1]
    assert_same_bits(rarere.engine_frame(newest, by="symbol")["UPP"].to_numpy()[::-1], out["UPP"].to_numpy())


def test_by_keys_that_are_missing_warn_and_categorical_keys_keep_their_dtype():
    frame = long_frame()
    frame["symbol"] = frame["symbol"].astype("category")
    out = rarere.engine_frame(frame, by="symbol")
    assert out["symbol"].dtype == frame["symbol"].dtype
    keys = frame["symbol"].astype(object)
    keys.iloc[5] = None
    keys.iloc[7] = np.nan
    with pytest.warns(rarere.BarWarning, match=r"^2 rows have no symbol \(None or NaN\): NaN in every series; the first at row 5$"):
        out = rarere.engine_frame(frame.assign(symbol=keys), by="symbol")
    assert out.iloc[[5, 7]][list(rarere.ENGINE_SERIES)].isna().all().all()


def test_by_errors_give_the_frames_row():
    frame = long_frame()
    row = np.flatnonzero(frame["symbol"] == "B")[4]
    frame.iloc[row, frame.columns.get_loc("low")] = np.nan
    with pytest.raises(ValueError, match=rf"^symbol='B': low is missing at position 4 \(index label .*\), row {row} of the frame"):
        rarere.engine_frame(frame, by="symbol")


@pytest.mark.parametrize("flags, dtype", [("int8", "Int8"), ("bool", "boolean"), ("float32", "float32")])
def test_flags_as_integers_or_bools(flags, dtype):
    out = rarere.engine_frame(frame_of(), flags=flags)
    plain = rarere.engine_frame(frame_of())
    for name in ("S1", "P0", "P1"):
        assert out[name].dtype == dtype
        assert out[name].isna().sum() == 2
        assert (out[name].iloc[2:].astype(float) == plain[name].iloc[2:]).all()
    assert out["UPP"].dtype == np.float32
    with pytest.raises(ValueError, match="flags must be 'float32', 'int8' or 'bool'"):
        rarere.engine_frame(frame_of(), flags="int64")


def test_append_adds_prefixed_columns_to_the_frame():
    frame = frame_of(S1=np.zeros(400), US=np.ones(400))
    got = rarere.engine_frame(frame, append=True, prefix="zq_")
    assert got is frame
    assert list(frame.columns) == ["high", "low", "close", "S1", "US", *(f"zq_{n}" for n in rarere.ENGINE_SERIES)]
    assert (frame["S1"] == 0).all() and (frame["US"] == 1).all()
    assert_same_bits(frame["zq_UPP"].to_numpy(), rarere.engine(H, L, C)["UPP"])
    with pytest.raises(ValueError, match=r"already has columns \['US', 'S1'\]"):
        rarere.engine_frame(frame_of(S1=np.zeros(400), US=np.ones(400)), append=True)


@pytest.mark.parametrize(
    "call",
    [lambda c, **k: rarere.ma_close(c, 5, **k), lambda c, **k: rarere.ma_var(c, 4, 3, **k),
     lambda c, **k: rarere.forecast(c, 6, 2, **k)],
    ids=["ma_close", "ma_var", "forecast"],
)
def test_averages_and_forecast_by_security(call):
    frame = long_frame()
    got = call(frame["close"], by=frame["symbol"])
    assert got.index.equals(frame.index)
    for symbol, part in (("A", slice(0, 200)), ("B", slice(200, 400))):
        alone = call(C[part])
        assert_same_bits(got[frame["symbol"] == symbol].to_numpy(), alone)
    levels = frame.set_index("symbol", append=True)["close"]
    assert_same_bits(call(levels, by="symbol").to_numpy(), got.to_numpy())
    assert_same_bits(call(frame["close"].to_numpy(), by=frame["symbol"].to_numpy()), got.to_numpy())


def test_by_with_a_date_column_newest_first():
    frame = long_frame().iloc[::-1].reset_index(names="date")
    with pytest.warns(rarere.BarWarning) as caught:
        rarere.engine_frame(frame, by="symbol")
    assert len(caught) == 1
    assert str(caught[0].message).startswith("in 2 securities, the first symbol='B': column 'date' runs newest first")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        out = rarere.engine_frame(frame, by="symbol", time="date")
    expected = rarere.engine_frame(long_frame(), by="symbol")
    assert_same_bits(out["UPP"].to_numpy()[::-1], expected["UPP"].to_numpy())


def test_averages_by_security_warn_once_for_all():
    frame = long_frame()
    close = frame["close"].copy()
    close.iloc[[3, 4, 250]] = -1.0
    with pytest.warns(rarere.BarWarning) as caught:
        rarere.ma_close(close, 5, by=frame["symbol"])
    assert len(caught) == 1
    assert str(caught[0].message).startswith("3 bars in 2 securities with a zero or negative price")
    assert str(caught[0].message).endswith("the first in by='A' at position 2 (index label 2001-01-03 00:00:00), row 4 of the frame")
