"""RARere's formula functions for numpy and pandas, with the bits of the chart.

The functions run the module's own code (the same code as RARere.dll, linked
into this extension), so every value is bit for bit what the chart program
receives from the corresponding export:

    engine(high, low, close)     FORZQ2 and the eleven accessors ZQ_HS ... ZQ_UDD
    engine_frame(frame)          the same on a pandas DataFrame, by="symbol" for many
    engine_many(securities)      the same on many securities, on threads
    Engine()                     the same for one security across calls: live bars, add/update/remove
    forecast(series, n, start)   FORCAST
    ma_close(close, n)           MYMACLOSE
    ma_var(close, n, start)      MYMAVAR
    ma_close_lookback(n)         MYMACLOSE_CALC_PREV
    ma_var_lookback(n)           MYMAVAR_CALC_PREV

Prices and series are any one-dimensional array-like of numbers (numpy
arrays, pandas Series, lists). They are converted to float32, the precision
in which the chart program stores prices: float64 values round to the
nearest float32, as numpy's astype(numpy.float32) does. Results are numpy
float32 arrays of the input's length, NaN before their first valid index; a
pandas Series gives a Series (engine: a DataFrame) on its index.

Prices follow the rules the rarere tool applies to bar files. A price that
is NaN (or pandas' NA) is missing: a bar with some prices missing raises
ValueError naming its position and index label; a row whose prices are all
missing (a holiday after reindexing to a business-day calendar) is left out
of the pass and gets NaN in every result (skip_missing=False raises
instead). Bars that are kept but usually mean a fault in the data (a price
of zero or below, the high below the low, the close outside high to low)
give one BarWarning a kind. Infinite prices go through as the chart passes
them. A Series on a time index (DatetimeIndex, PeriodIndex) that runs
newest first is computed oldest first and returned in its own order; one
out of time order is refused.

Every call works on memory of its own and releases the GIL while it
computes, so calls on several threads run at the same time and give the same
bits as one after the other. A thread keeps at most 4 MiB between calls.
pandas is needed for pandas objects alone.
"""

from __future__ import annotations

import numbers
import operator
import os
import warnings
from typing import Any, Dict, Hashable, Iterable, Iterator, List, Mapping, Optional, Sequence, Tuple, TypeVar, Union
from typing import overload

import numpy as np
import numpy.typing as npt

from . import _rarere
from ._engine import Bar, Engine
from ._inputs import BarWarning, Rows, _outside_level, as_prices, bars, check_closes, index_of, is_time_index
from ._inputs import collecting, newest_first
from ._inputs import apply_checks, apply_many_checks, flag, oldest_first, same_length

__all__ = [
    "__version__",
    "ENGINE_SERIES",
    "ENGINE_FIRST_VALID",
    "BarWarning",
    "Bar",
    "engine",
    "Engine",
    "engine_frame",
    "engine_many",
    "forecast",
    "ma_close",
    "ma_var",
    "ma_close_lookback",
    "ma_var_lookback",
]

#: The project's version, the one RARere.dll and rarere carry.
__version__: str = _rarere.__version__

#: The names of the engine's eleven series, in the order of their accessors.
ENGINE_SERIES: tuple[str, ...] = tuple(_rarere.ENGINE_SERIES)

#: The index from which each engine series is valid (its accessor's return value).
ENGINE_FIRST_VALID: Dict[str, int] = dict(zip(ENGINE_SERIES, _rarere.ENGINE_FIRST_VALID))

# The host passes counts as float32, which holds every whole number up to 2^24.
_COUNT_LIMIT = 1 << 24


def _count(export: str, n: Any) -> int:
    """n as export's count N: a whole number from the least count of its
    argument row (the module's own test) up to 2^24."""
    least = next(row[3] for row in _rarere.EXPORT_ARGUMENTS[export] if row[1] == "N")
    return _whole_number("n", n, max(least, -_COUNT_LIMIT), _COUNT_LIMIT)


def _whole_number(name: str, value: Any, low: int, high: int, about: str = "") -> int:
    """value as an int within low ... high; whole-valued floats are accepted,
    fractional ones refused rather than truncated."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, got a bool")
    try:
        number = operator.index(value)
    except TypeError:
        if not isinstance(value, numbers.Real):
            raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
        as_float = float(value)
        if not as_float.is_integer():
            raise ValueError(
                f"{name} must be a whole number, got {value!r}: the chart program would truncate it "
                f"toward zero, as int({name}) does"
            ) from None
        number = int(as_float)
    if not low <= number <= high:
        raise ValueError(f"{name} must be in {low} ... {high}, got {number}{about}")
    return number


def _start(value: Any, length: int) -> int:
    last = max(length - 1, 0)
    return _whole_number("start", value, 0, last, f" (an index into the {length} elements)")


def _frame_of(block: np.ndarray, index: Any) -> Any:
    import pandas as pd

    return pd.DataFrame(block.T, index=index, columns=list(ENGINE_SERIES), copy=False)


def _engine_result(block: np.ndarray, index: Any, reverse: bool) -> Any:
    """The (11, bars) block in the caller's order: a dict of arrays, or a
    DataFrame on the index when the prices were Series."""
    if reverse:
        block = np.ascontiguousarray(block[:, ::-1])
    if index is not None:
        return _frame_of(block, index)
    return dict(zip(ENGINE_SERIES, block))


#: A result array: float32, of the input's length.
Float32Array = npt.NDArray[np.float32]


@overload
def engine(
    high: np.ndarray, low: np.ndarray, close: np.ndarray, *, skip_missing: bool = ...
) -> Dict[str, Float32Array]: ...
@overload
def engine(high: Any, low: Any, close: Any, *, skip_missing: bool = ...) -> Any: ...
def engine(high: Any, low: Any, close: Any, *, skip_missing: bool = True) -> Any:
    """Run the trend-channel engine over the bars; return its eleven series.

    high, low, close: one-dimensional array-likes of numbers of one length,
        the bars oldest first (or pandas Series on one index). They become
        float32 as the chart program stores prices: float64 rounds to nearest.
    skip_missing: leave rows whose prices are all NaN out of the pass, with
        NaN in every series there (the default); False raises ValueError.

    Returns a dict of eleven numpy float32 arrays of the input's length,
    keyed in accessor order, or, when any price is a pandas Series, a
    DataFrame of those columns on the Series' index:

        HS, LS     the upper and lower trend lines (valid from bar 1)
        HHS, LLS   the upper and lower channel lines (valid from bar 2)
        US, DS     the upper and lower volatility bands
        S1, P0     the trend-line and channel-line crossing flags, 0.0 or 1.0
        P1         the regime: 1.0 long, 0.0 flat
        UPP, UDD   the upper and lower stop lines

    Each array holds NaN before its series' first valid index (1 for HS and
    LS, 2 for the others; see ENGINE_FIRST_VALID, counted in bars that ran)
    and from there on, bit for bit, what the series' accessor copies out
    after FORZQ2 on the same bars. The values of bar i depend on bars 0 to i
    alone. A time index (DatetimeIndex, PeriodIndex) that runs newest first
    is computed oldest first and the rows come back in its order.

    Raises ValueError when the arrays differ in length or are not
    one-dimensional, when a bar has some prices missing (NaN) and others
    not, naming its position and index label, or when the index is out of
    time order; TypeError when they are not arrays of numbers; MemoryError
    when the store cannot be had. Warns (BarWarning) once for each kind of
    suspect bar and for skipped rows.
    """
    skip_missing = flag("skip_missing", skip_missing)
    arrays, index, reverse = bars(high, low, close)
    block, checks = _rarere.engine(arrays[0], arrays[1], arrays[2], skip_missing)
    if checks is not None:
        apply_checks(checks, arrays, Rows(len(arrays[0]), index, reverse), skip_missing)
    assert block is not None  # only a bar with some prices missing leaves none, and it raised
    return _engine_result(block, index, reverse)


def _column_key(name: Any) -> str:
    """"Close", " close " and "<CLOSE>" name the same column, as in the tool's bar files."""
    key = str(name).strip()
    if len(key) >= 2 and key[0] == "<" and key[-1] == ">":
        key = key[1:-1].strip()
    return key.lower()


def _price_columns(frame: Any, chosen: Dict[str, Any]) -> Dict[str, Any]:
    found: Dict[str, Any] = {}
    for key, name in chosen.items():
        if name is not None:
            if name not in frame.columns:
                raise ValueError(f"frame has no column {name!r} for {key}")
            found[key] = name
    for column in frame.columns:
        key = _column_key(column)
        if key in chosen and chosen[key] is None:
            if key in found:
                raise ValueError(f"frame has two {key} columns: {found[key]!r} and {column!r}")
            found[key] = column
    missing = [key for key in chosen if key not in found]
    if missing:
        raise ValueError(
            f"frame has no {', '.join(missing)} column; high, low and close are looked for in any case, "
            "or name them: engine_frame(frame, close='Adj Close')"
        )
    return found


_TIME_COLUMNS = ("date", "time", "datetime", "timestamp")
_FLAG_SERIES = ("S1", "P0", "P1")


def _time_of(frame: Any, time: Optional[Hashable]) -> Any:
    """The DatetimeIndex that orders the rows: the column `time`, or None."""
    import pandas as pd

    if time is None:
        return None
    if time not in frame.columns:
        raise ValueError(f"frame has no column {time!r} for time")
    try:
        return pd.DatetimeIndex(pd.to_datetime(frame[time]))
    except (TypeError, ValueError) as error:
        raise ValueError(f"column {time!r} for time does not hold dates: {error}") from None


def _newest_first_column(frame: Any, rows: Any) -> Optional[Hashable]:
    """A date-like column whose values at `rows` run newest first while no
    time index orders the rows (the bars were then most likely taken in
    reverse), or None. The first and last values are read first, so a
    frame in time order costs two parses."""
    import pandas as pd

    if is_time_index(frame.index) or len(rows) < 2:
        return None
    for column in frame.columns:
        if _column_key(column) in _TIME_COLUMNS:
            values = frame[column]
            if values.dtype.kind not in "MO" and not isinstance(values.dtype, pd.StringDtype):
                return None
            ends = pd.to_datetime(values.iloc[[rows[0], rows[-1]]], errors="coerce")
            if not ends.iloc[0] > ends.iloc[-1]:
                return None
            parsed = pd.to_datetime(values.iloc[rows], errors="coerce")
            return column if parsed.notna().all() and parsed.is_monotonic_decreasing else None
    return None


def _warn_newest_first(column: Hashable, what: str) -> None:
    warnings.warn(
        f"{what}column {column!r} runs newest first, but the rows were taken as they come, as bars oldest "
        f"first; pass time={column!r} to order them by it, or sort the frame",
        BarWarning,
        stacklevel=_outside_level(),
    )


def _flags_as(out: Any, flags: Any) -> Any:
    """S1, P0 and P1 as float32 (the chart's values), or as pandas' nullable
    Int8 or boolean, NA before the first valid index."""
    if flags in ("float32", np.float32):
        return out
    kinds = {"int8": "Int8", np.int8: "Int8", "bool": "boolean", bool: "boolean"}
    try:
        dtype = kinds[flags]
    except (KeyError, TypeError):
        raise ValueError(f"flags must be 'float32', 'int8' or 'bool', got {flags!r}") from None
    for name in _FLAG_SERIES:
        column = out[name]
        out[name] = column.astype(dtype)
    return out


def engine_frame(
    frame: Any,
    high: Optional[Hashable] = None,
    low: Optional[Hashable] = None,
    close: Optional[Hashable] = None,
    *,
    by: Optional[Hashable] = None,
    time: Optional[Hashable] = None,
    skip_missing: bool = True,
    jobs: Optional[int] = None,
    flags: Any = "float32",
    append: bool = False,
    prefix: str = "",
) -> Any:
    """engine() on a pandas DataFrame; return a DataFrame of the eleven series.

    frame: a DataFrame of bars. The price columns are the ones named by
        high, low and close (close="Adj Close", say); those not named are
        looked for as high, low and close in any case, with or without
        angle brackets (High, LOW, <CLOSE>). Other columns are ignored.
        Prices become float32 as in engine(); nullable dtypes such as
        Float64 are taken with NA as missing.
    by: a column, or an index level (of a (date, symbol) MultiIndex, say),
        of security names in a long frame: each security's rows run as a
        chart of their own (on jobs threads, as engine_many). A by column
        is kept in the result (not with append=True); the result is on
        frame's index, so it joins back onto frame. Rows whose name is
        None or NaN belong to no security: NaN in every series, with a
        BarWarning. A categorical column keeps its dtype.
    time: a column of dates that orders the rows when the index does not
        (a frame read without index_col): rows that run newest first are
        computed oldest first, as for a DatetimeIndex. Without it, a
        date-like column (date, time, datetime, timestamp in any case) that
        runs newest first while the index orders nothing gives a BarWarning.
    skip_missing, the rules for missing and suspect prices and for the
        order of a DatetimeIndex or PeriodIndex: as in engine(), for each
        security; one BarWarning a kind for all securities.
    flags: the dtype of S1, P0 and P1: "float32" (the chart's values, the
        default), "int8" or "bool" (pandas' nullable Int8 and boolean, NA
        before the first valid index).
    append, prefix: append=True adds the eleven columns, named prefix +
        series (prefix="zq_": zq_HS ... zq_UDD), to frame itself and
        returns frame; a name already in frame is refused.

    Returns a DataFrame on frame's index, rows in frame's order, with the
    float32 columns HS, LS, HHS, LLS, US, DS, S1, P0, P1, UPP, UDD (after
    the by column), NaN before each one's first valid index.

    Raises ValueError when a column is missing or found twice (as "Close"
    and "close", say), TypeError when frame is not a DataFrame, and what
    engine() raises, naming the security (and the row of frame). Needs
    pandas; the rest of the package does not.
    """
    import pandas as pd

    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame must be a pandas DataFrame, got {type(frame).__name__}")
    skip_missing = flag("skip_missing", skip_missing)
    append = flag("append", append)
    if not isinstance(prefix, str):
        raise TypeError(f"prefix must be a string, got {type(prefix).__name__}")
    targets = [f"{prefix}{name}" for name in ENGINE_SERIES]
    if append:
        clash = [name for name in targets if name in frame.columns]
        if clash:
            raise ValueError(f"frame already has columns {clash}: drop them, or pass another prefix=")
    found = _price_columns(frame, {"high": high, "low": low, "close": close})
    columns = [frame[found[key]] for key in ("high", "low", "close")]
    when = _time_of(frame, time)
    if by is None:
        if when is None:
            column = _newest_first_column(frame, np.arange(len(frame)))
            if column is not None:
                _warn_newest_first(column, "")
            out = engine(*columns, skip_missing=skip_missing)
        else:
            out = engine(*(c.set_axis(when) for c in columns), skip_missing=skip_missing).set_axis(frame.index)
    else:
        out = _by_security(frame, columns, by, when, skip_missing, jobs, append)
    out = _flags_as(out, flags)
    if not append:
        return out
    for name, target in zip(ENGINE_SERIES, targets):
        frame[target] = out[name].array  # by position: frame's index may repeat labels
    return frame


def _by_security(
    frame: Any, columns: List[Any], by: Hashable, when: Any, skip_missing: bool, jobs: Optional[int], append: bool
) -> Any:
    """engine_frame's by=: each security's rows as a chart of their own."""
    import pandas as pd

    level = by not in frame.columns and by in (frame.index.names or [])
    if not level and by not in frame.columns:
        raise ValueError(f"frame has no column or index level {by!r} to group by")
    names = frame.index.get_level_values(by) if level else frame[by]
    values = [as_prices(key, column) for key, column in zip(("high", "low", "close"), columns)]
    groups = pd.Series(np.arange(len(frame))).groupby(
        np.asarray(names) if not isinstance(names.dtype, pd.CategoricalDtype) else names.array,
        sort=False,
        observed=True,
        dropna=True,
    ).indices
    nameless = np.flatnonzero(pd.isna(np.asarray(names, dtype=object)))
    if nameless.size:
        warnings.warn(
            f"{nameless.size} {'row has' if nameless.size == 1 else 'rows have'} no {by} (None or NaN): "
            f"NaN in every series; the first at row {nameless[0]}",
            BarWarning,
            stacklevel=_outside_level(),
        )
    keys = list(groups)
    prepared = []
    reversed_keys = []
    for key in keys:
        rows = groups[key]
        if when is not None:
            index = when[rows]
        else:
            index = frame.index[rows]
            if level and isinstance(index, pd.MultiIndex):
                index = index.droplevel(by)
            column = None if is_time_index(index) else _newest_first_column(frame, rows)
            if column is not None:
                reversed_keys.append((key, column))
        reverse = newest_first(index, f"the index of {by}={key!r}")
        arrays = oldest_first([v[rows] for v in values], reverse)
        if not arrays[0].dtype == arrays[1].dtype == arrays[2].dtype:
            arrays = [a.astype(np.float32, copy=False) for a in arrays]
        prepared.append((tuple(arrays), index, reverse, True))
    if reversed_keys:
        key, column = reversed_keys[0]
        first = f"{by}={key!r}"
        if len(reversed_keys) > 1:
            first = f"in {len(reversed_keys)} securities, the first {first}"
        _warn_newest_first(column, f"{first}: ")
    block = np.full((len(ENGINE_SERIES), len(frame)), np.nan, dtype=np.float32)
    frame_rows = [groups[key] for key in keys]
    for key, part in zip(keys, _run_many(keys, prepared, jobs, skip_missing, f"{by}=", frame_rows)):
        block[:, groups[key]] = part
    out = _frame_of(block, frame.index)
    if not level and not append:
        out.insert(0, by, frame[by].array)
    return out


def _jobs(jobs: Optional[int]) -> int:
    if jobs is None:
        return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    return _whole_number("jobs", jobs, 1, 4096)


def _security(key: Any, security: Any, prefix: str) -> tuple:
    """(high, low, close oldest first, index or None, newest first, a frame) of one security."""
    if type(security) is tuple and len(security) == 3:
        high, low, close = security
        if type(high) is np.ndarray and type(low) is np.ndarray and type(close) is np.ndarray:
            arrays = [as_prices("high", high), as_prices("low", low), as_prices("close", close)]
            if arrays[0].shape == arrays[1].shape == arrays[2].shape and arrays[0].dtype == arrays[1].dtype == arrays[2].dtype:
                return tuple(arrays), None, False, False
    frame = hasattr(security, "columns") and hasattr(security, "iloc")
    if frame:
        found = _price_columns(security, {"high": None, "low": None, "close": None})
        security = tuple(security[found[k]] for k in ("high", "low", "close"))
    if not isinstance(security, (tuple, list)) or len(security) != 3:
        raise TypeError(
            f"{prefix}{key!r} must be a DataFrame or a (high, low, close) tuple, got {type(security).__name__}"
        )
    try:
        arrays, index, reverse = bars(*security)
    except (TypeError, ValueError) as error:
        raise type(error)(f"{prefix}{key!r}: {error}") from None
    return tuple(arrays), index, reverse, frame or index is not None


def _run_many(
    keys: Sequence[Any],
    prepared: Sequence[tuple],
    jobs: Optional[int],
    skip_missing: bool,
    prefix: str,
    frame_rows: Optional[Sequence[Any]] = None,
) -> list:
    """The (11, bars) blocks in the callers' order of the prepared securities."""
    series, flagged = _rarere.engine_many([p[0] for p in prepared], _jobs(jobs), skip_missing)
    found = []
    for k, checks in flagged:
        arrays, index, reverse = prepared[k][:3]
        rows = None if frame_rows is None else frame_rows[k]
        found.append((checks, arrays, Rows(len(arrays[0]), index, reverse, f"{prefix}{keys[k]!r}: ", frame_rows=rows)))
    apply_many_checks(found, skip_missing)
    out = []
    for block, p in zip(series, prepared):
        assert block is not None  # only a bar with some prices missing leaves none, and it raised
        out.append(block[:, ::-1] if p[2] else block)
    return out


_Key = TypeVar("_Key")
_Arrays = Tuple[np.ndarray, np.ndarray, np.ndarray]


@overload
def engine_many(
    securities: Mapping[_Key, _Arrays], jobs: Optional[int] = ..., *, skip_missing: bool = ...
) -> Dict[_Key, Dict[str, Float32Array]]: ...
@overload
def engine_many(
    securities: Mapping[_Key, Any], jobs: Optional[int] = ..., *, skip_missing: bool = ...
) -> Dict[_Key, Any]: ...
@overload
def engine_many(
    securities: Sequence[_Arrays], jobs: Optional[int] = ..., *, skip_missing: bool = ...
) -> List[Dict[str, Float32Array]]: ...
@overload
def engine_many(
    securities: Union[Sequence[Any], Iterator[Any]], jobs: Optional[int] = ..., *, skip_missing: bool = ...
) -> List[Any]: ...
def engine_many(securities: Any, jobs: Optional[int] = None, *, skip_missing: bool = True) -> Any:
    """engine() on many securities in one call, on C++ threads.

    securities: a mapping of names to securities, or a sequence (or any
        iterable) of them;
        each is a DataFrame (its columns found as by engine_frame) or a
        (high, low, close) tuple of array-likes or Series.
    jobs: the number of threads, by default the cores this process may use.
        Each thread takes the next batch of securities when it finishes one
        and runs their passes side by side in the engine's lanes; every pass
        has memory of its own, so the bits are those of one call after
        another.
    skip_missing, the rules for missing and suspect prices and for the
        order of a time index: as in engine(); errors name the security,
        and one BarWarning a kind covers them all.

    Returns a dict with the same keys, or a list in the same order: for a
    DataFrame, what engine_frame gives; for a tuple, what engine gives.
    Each security's series have memory of their own.
    """
    skip_missing = flag("skip_missing", skip_missing)
    mapping = isinstance(securities, Mapping)
    if isinstance(securities, Mapping):
        keys, values = list(securities), list(securities.values())
    elif isinstance(securities, Iterable) and not isinstance(securities, (str, bytes, np.ndarray)) and not hasattr(
        securities, "columns"
    ):
        values = list(securities)
        keys = list(range(len(values)))
    else:
        raise TypeError(
            "securities must be a mapping of names to securities or an iterable of them, "
            f"got {type(securities).__name__ if securities is not None else 'None'}"
        )
    blocks = None
    if all(type(v) is tuple and len(v) == 3 and all(type(a) is np.ndarray for a in v) for v in values):
        # Arrays the extension takes as they are: it checks them itself; any
        # it refuses go the long way below, which converts them or says why.
        prepared: List[tuple] = [(v, None, False, False) for v in values]
        try:
            blocks = _run_many(keys, prepared, jobs, skip_missing, "security ")
        except (TypeError, ValueError) as error:
            if "security " in str(error):
                raise
    if blocks is None:
        prepared = [_security(key, value, "security ") for key, value in zip(keys, values)]
        blocks = _run_many(keys, prepared, jobs, skip_missing, "security ")
    names = ENGINE_SERIES
    out = [
        _frame_of(block, p[1]) if p[3] else dict(zip(names, block)) for block, p in zip(blocks, prepared)
    ]
    return dict(zip(keys, out)) if mapping else out


def _per_security(function: Any, values: Any, by: Any, *args: Any, **kwargs: Any) -> Any:
    """function on each security's elements of a long series, the results
    put back in the input's order (NaN where the name is None or NaN)."""
    import pandas as pd

    series = values if isinstance(values, pd.Series) else None
    count = len(values)
    if series is not None and isinstance(by, str) and by in (series.index.names or []):
        names = series.index.get_level_values(by)
    else:
        names = by.array if isinstance(by, pd.Series) else np.asarray(by)
    if len(names) != count:
        raise ValueError(f"by must name the security of every element: {len(names)} names for {count} elements")
    groups = pd.Series(np.arange(count)).groupby(names, sort=False, observed=True, dropna=True).indices
    out = np.full(count, np.nan, dtype=np.float32)
    found: list = []
    for key, rows in groups.items():
        if series is not None:
            part = series.iloc[rows]
            if isinstance(part.index, pd.MultiIndex) and isinstance(by, str) and by in part.index.names:
                part = part.droplevel(by)
        else:
            part = np.asarray(values)[rows]
        token = collecting.set((found, f"by={key!r}: ", rows))
        try:
            out[rows] = np.asarray(function(part, *args, **kwargs))
        except (TypeError, ValueError) as error:
            raise type(error)(f"by={key!r}: {error}") from None
        finally:
            collecting.reset(token)
    apply_many_checks(found, kwargs.get("skip_missing", True))
    if series is None:
        return out
    return pd.Series(out, index=series.index, name=series.name, copy=False)


def _series_result(result: np.ndarray, values: Any, index: Any, reverse: bool) -> Any:
    if reverse:
        result = np.ascontiguousarray(result[::-1])
    if index is None:
        return result
    import pandas as pd

    return pd.Series(result, index=index, name=getattr(values, "name", None), copy=False)


def _closes(close: Any, name: str = "close", double_ok: bool = True) -> tuple:
    array = as_prices(name, close, double_ok)
    index = index_of(close)
    reverse = newest_first(index)
    return oldest_first([array], reverse)[0], index, reverse


@overload
def forecast(series: np.ndarray, n: int, start: int = ..., *, by: None = ...) -> Float32Array: ...
@overload
def forecast(series: Any, n: Any, start: Any = ..., *, by: Any = ...) -> Any: ...
def forecast(series: Any, n: Any, start: Any = 0, *, by: Any = None) -> Any:
    """Least-squares end value of every window of n elements: FORCAST.

    series: a one-dimensional array-like of numbers (converted to float32;
        float64 rounds to nearest), or a Series; NaN is taken as a value,
        as a series argument of the chart.
    n: the window length, a whole number from 2 to 16777216 (2^24, the
        largest range in which the chart program's float32 holds every
        whole number). A whole-valued float such as 14.0 is accepted; a
        fractional one such as 3.9 raises ValueError instead of being
        truncated to 3 as the chart program would.
    start: the index at which the series' valid part begins, 0 to
        len(series) - 1, counted oldest first. Windows lie inside the valid
        part.
    by: security names of a long series, one per element (an array-like,
        or the name of a level of the Series' index): each security's
        elements are a series of their own (start counted within each), the
        result in the input's order.

    Returns a float32 array of the series' length (a Series on its index,
    with its name, for a Series): NaN before index start + n - 1, and from
    there on, bit for bit as FORCAST writes it, the value at the window's
    last element of the straight line fitted by least squares to the n
    elements ending there (their indexes as abscissas). A window longer
    than the valid part leaves every element NaN.

    Raises ValueError for an n or start outside its range or a series that
    is not one-dimensional, TypeError for arguments that are not numbers.
    """
    if by is not None:
        return _per_security(forecast, series, by, n, start)
    values, index, reverse = _closes(series, "series", double_ok=False)
    length = _count("FORCAST", n)
    result = _rarere.forecast(values, length, _start(start, len(values)))
    return _series_result(result, series, index, reverse)


@overload
def ma_close(close: np.ndarray, n: int, *, skip_missing: bool = ..., by: None = ...) -> Float32Array: ...
@overload
def ma_close(close: Any, n: Any, *, skip_missing: bool = ..., by: Any = ...) -> Any: ...
def ma_close(close: Any, n: Any, *, skip_missing: bool = True, by: Any = None) -> Any:
    """Simple moving average of the close over n bars: MYMACLOSE.

    close: the closes, a one-dimensional array-like of numbers (converted
        to float32; float64 rounds to nearest), or a Series.
    n: the period, a whole number from 1 to 16777216 (2^24); a whole-valued
        float is accepted, a fractional one raises ValueError instead of
        being truncated as the chart program would.
    skip_missing: leave NaN closes out, as rows without prices, with NaN
        in their places (the default); False raises ValueError.
    by: security names of long closes, as in forecast().

    Returns a float32 array of the closes' length (a Series on its index,
    with its name, for a Series): NaN before index n - 1
    (ma_close_lookback(n)), and from there on the mean of the n closes
    ending at each bar, summed in double precision newest first and rounded
    once to float32, bit for bit as MYMACLOSE writes it.

    Raises ValueError for an n outside its range or closes that are not
    one-dimensional, TypeError for arguments that are not numbers.
    """
    skip_missing = flag("skip_missing", skip_missing)
    if by is not None:
        return _per_security(ma_close, close, by, n, skip_missing=skip_missing)
    values, index, reverse = _closes(close)
    period = _count("MYMACLOSE", n)
    skip = check_closes(values, index, reverse, skip_missing)
    return _series_result(_rarere.ma_close(values, period, skip), close, index, reverse)


@overload
def ma_var(
    close: np.ndarray, n: int, start: int = ..., *, skip_missing: bool = ..., by: None = ...
) -> Float32Array: ...
@overload
def ma_var(close: Any, n: Any, start: Any = ..., *, skip_missing: bool = ..., by: Any = ...) -> Any: ...
def ma_var(close: Any, n: Any, start: Any = 0, *, skip_missing: bool = True, by: Any = None) -> Any:
    """Moving average of the close from a series' valid start: MYMAVAR.

    close: the closes, a one-dimensional array-like of numbers (converted
        to float32; float64 rounds to nearest), or a Series.
    n: the period, a whole number from 1 to 16777216 (2^24); a whole-valued
        float is accepted, a fractional one raises ValueError.
    start: the index at which the valid part of the series that the chart
        formula passes as argument 1 begins, 0 to len(close) - 1, counted
        oldest first (only this index of that series matters).
    skip_missing: as in ma_close(); start stays a position among all the
        closes.
    by: security names of long closes, as in forecast(); start counts
        within each security.

    Returns a float32 array of the closes' length (a Series on its index,
    with its name, for a Series): NaN before index start + n - 1, and from
    there on the mean of the n closes ending at each bar, bit for bit as
    MYMAVAR writes it.

    Raises ValueError for an n or start outside its range or closes that
    are not one-dimensional, TypeError for arguments that are not numbers.
    """
    skip_missing = flag("skip_missing", skip_missing)
    if by is not None:
        return _per_security(ma_var, close, by, n, start, skip_missing=skip_missing)
    values, index, reverse = _closes(close)
    period = _count("MYMAVAR", n)
    first = _start(start, len(values))
    skip = check_closes(values, index, reverse, skip_missing)
    return _series_result(_rarere.ma_var(values, period, first, skip), close, index, reverse)


def ma_close_lookback(n: Any) -> int:
    """The number of bars before a result bar that ma_close(close, n) needs:
    MYMACLOSE_CALC_PREV, n - 1.

    n: a whole number from -16777216 to 16777216; as in the chart program,
        n of 0 or less is answered too (0 gives -1), although ma_close
        refuses it. A fractional float raises ValueError.
    """
    return _rarere.ma_close_lookback(_count("MYMACLOSE_CALC_PREV", n))


def ma_var_lookback(n: Any) -> int:
    """The number of bars before a result bar that the average of
    ma_var(close, n, start) needs: MYMAVAR_CALC_PREV, n - 1 (the period less
    one, not start + n - 1).

    n: a whole number from -16777216 to 16777216; n of 0 or less is answered
        too (0 gives -1), as in the chart program. A fractional float raises
        ValueError.
    """
    return _rarere.ma_var_lookback(_count("MYMAVAR_CALC_PREV", n))
