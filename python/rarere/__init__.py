"""RARere's formula functions for numpy and pandas, with the bits of the chart.

The functions run the module's own code (the same code as RARere.dll, linked
into this extension), so every value is bit for bit what the chart program
receives from the corresponding export:

    engine(high, low, close)     FORZQ2 and the eleven accessors ZQ_HS ... ZQ_UDD
    Engine()                     the same for one security across calls, for live bars
    engine_frame(frame)          the same on a pandas DataFrame
    forecast(series, n, start)   FORCAST
    ma_close(close, n)           MYMACLOSE
    ma_var(close, n, start)      MYMAVAR
    ma_close_lookback(n)         MYMACLOSE_CALC_PREV
    ma_var_lookback(n)           MYMAVAR_CALC_PREV

Prices and series are any one-dimensional array-like of numbers (numpy
arrays, pandas Series, lists). They are converted to float32, the precision
in which the chart program stores prices: float64 values round to the
nearest float32, as numpy's astype(numpy.float32) does. NaN and infinite
prices are passed on unchanged. Results are numpy float32 arrays of the
input's length, NaN before their first valid index.

Every call works on memory of its own and releases the GIL while it
computes, so calls on several threads run at the same time and give the same
bits as one after the other. Each thread keeps the bar records (32 bytes a
bar) of its largest call of up to 2,097,152 bars for its next call, which
spares the page faults of fresh memory. pandas is needed by engine_frame
alone.
"""

import numbers
import operator

import numpy as np

from . import _rarere

__all__ = [
    "__version__",
    "ENGINE_SERIES",
    "ENGINE_FIRST_VALID",
    "engine",
    "Engine",
    "engine_frame",
    "forecast",
    "ma_close",
    "ma_var",
    "ma_close_lookback",
    "ma_var_lookback",
]

#: The project's version, the one RARere.dll and rarere carry.
__version__ = _rarere.__version__

#: The names of the engine's eleven series, in the order of their accessors.
ENGINE_SERIES = tuple(_rarere.ENGINE_SERIES)

#: The index from which each engine series is valid (its accessor's return value).
ENGINE_FIRST_VALID = dict(zip(ENGINE_SERIES, _rarere.ENGINE_FIRST_VALID))

# The host passes counts as float32, which holds every whole number up to 2^24.
_COUNT_LIMIT = 1 << 24
_LENGTH_LIMIT = (1 << 31) - 1


def _prices(name, values, double_ok=True):
    """values as a 1-D C-contiguous float32 array, or float64 when the
    extension rounds it itself (double_ok)."""
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got {array.ndim} dimensions")
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold numbers, got dtype {array.dtype}")
    if array.shape[0] > _LENGTH_LIMIT:
        raise ValueError(f"{name} must have at most {_LENGTH_LIMIT} elements, got {array.shape[0]}")
    if array.dtype == np.float32 or (double_ok and array.dtype == np.float64):
        return np.ascontiguousarray(array)
    return np.ascontiguousarray(array, dtype=np.float32)


def _whole_number(name, value, low, high):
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
                f"{name} must be a whole number, got {value!r} (the chart program would truncate it "
                f"toward zero; pass int({name}) for that)"
            ) from None
        number = int(as_float)
    if not low <= number <= high:
        raise ValueError(f"{name} must be in {low} ... {high}, got {number}")
    return number


def _start(value, length):
    last = max(length - 1, 0)
    try:
        return _whole_number("start", value, 0, last)
    except ValueError as error:
        raise ValueError(f"{error} (an index into the {length} elements)") from None


def engine(high, low, close):
    """Run the trend-channel engine over the bars; return its eleven series.

    high, low, close: one-dimensional array-likes of numbers of one length,
        the bars oldest first. They become float32 as the chart program
        stores prices (float64 rounds to nearest); NaN and infinite prices
        go through the engine as they do in the chart.

    Returns a dict of eleven numpy float32 arrays of the input's length,
    keyed in accessor order:

        HS, LS     the upper and lower trend lines (valid from bar 1)
        HHS, LLS   the upper and lower channel lines (valid from bar 2)
        US, DS     the upper and lower volatility bands
        S1, P0     the trend-line and channel-line crossing flags, 0.0 or 1.0
        P1         the regime: 1.0 long, 0.0 flat
        UPP, UDD   the upper and lower stop lines

    Each array holds NaN before its series' first valid index (1 for HS and
    LS, 2 for the others; see ENGINE_FIRST_VALID) and from there on, bit for
    bit, what the series' accessor copies out after FORZQ2 on the same bars.
    The values of bar i depend on bars 0 to i alone.

    The pass runs on a store of this call's own with the GIL released.

    Raises ValueError when the arrays differ in length or are not
    one-dimensional, TypeError when they do not hold numbers, MemoryError
    when the store cannot be had.
    """
    arrays = [_prices(name, values) for name, values in (("high", high), ("low", low), ("close", close))]
    lengths = [len(a) for a in arrays]
    if len(set(lengths)) != 1:
        raise ValueError(
            f"high, low and close must have the same length, got {lengths[0]}, {lengths[1]} and {lengths[2]}"
        )
    if len({a.dtype for a in arrays}) != 1:
        arrays = [a.astype(np.float32, copy=False) for a in arrays]
    return _rarere.engine(*arrays)


def _bar_arrays(high, low, close):
    """high, low, close as float32 arrays of one length."""
    named = (("high", high), ("low", low), ("close", close))
    arrays = [_prices(name, values, double_ok=False) for name, values in named]
    lengths = [len(a) for a in arrays]
    if len(set(lengths)) != 1:
        raise ValueError(
            f"high, low and close must have the same length, got {lengths[0]}, {lengths[1]} and {lengths[2]}"
        )
    return arrays


class Engine:
    """The engine for one security across calls: a streaming engine for live bars.

    It keeps the bars of its last call, the series and the engine's saved
    state, so that a call recomputes only from where the bars changed:

        e = rarere.Engine()
        lines = e.run(high, low, close)     # all bars; a later run() goes on where they agree
        lines = e.append(high, low, close)  # bars added at the end (one or more)

    Both return what engine() returns on all bars so far, bit for bit: a
    dict of eleven float32 arrays, NaN before each series' first valid
    index. run() compares the bars with the last call's, bit for bit (a
    tick on the last bar, appended or removed bars, any change), and
    resumes from the engine's state saved at or before the first changed
    bar; append() compares nothing. resumed_from tells where the last call
    went on from: -1 a whole pass, the bar count when nothing changed.

    Prices become float32 as in engine(). One call at a time per Engine
    (calls from several threads wait for each other); each Engine has
    memory of its own. Raises what engine() raises.
    """

    def __init__(self):
        self._state = _rarere.EngineState()

    def run(self, high, low, close):
        """All bars of the security, oldest first; the eleven series."""
        return self._state.run(*_bar_arrays(high, low, close))

    def append(self, high, low, close):
        """Bars added after the last call's; the eleven series of all bars."""
        return self._state.append(*_bar_arrays(high, low, close))

    def __len__(self):
        return self._state.bar_count

    @property
    def resumed_from(self):
        return self._state.resumed_from


def engine_frame(frame):
    """engine() on a pandas DataFrame; return a DataFrame of the eleven series.

    frame: a DataFrame with columns named high, low and close in any case
        (High, LOW, ...); other columns are ignored. Prices become float32
        as in engine().

    Returns a DataFrame on frame's index with the float32 columns HS, LS,
    HHS, LLS, US, DS, S1, P0, P1, UPP, UDD, NaN before each one's first
    valid index. The regime as a 0/1 integer column, for instance:
    (result["P1"] == 1).astype(int).

    Raises ValueError when a column is missing or named twice (as "Close"
    and "close", say), TypeError when frame is not a DataFrame. Needs
    pandas; the rest of the package does not.
    """
    import pandas as pd

    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame must be a pandas DataFrame, got {type(frame).__name__}")
    found = {}
    for column in frame.columns:
        key = str(column).lower()
        if key in ("high", "low", "close"):
            if key in found:
                raise ValueError(f"frame has two {key} columns: {found[key]!r} and {column!r}")
            found[key] = column
    missing = [key for key in ("high", "low", "close") if key not in found]
    if missing:
        raise ValueError(f"frame has no {', '.join(missing)} column (high, low and close are looked for in any case)")
    series = engine(*(frame[found[key]].to_numpy() for key in ("high", "low", "close")))
    return pd.DataFrame(series, index=frame.index)


def forecast(series, n, start=0):
    """Least-squares end value of every window of n elements: FORCAST.

    series: a one-dimensional array-like of numbers (converted to float32;
        float64 rounds to nearest).
    n: the window length, a whole number from 2 to 16777216 (2^24, the
        largest range in which the chart program's float32 holds every
        whole number). A whole-valued float such as 14.0 is accepted; a
        fractional one such as 3.9 raises ValueError instead of being
        truncated to 3 as the chart program would.
    start: the index at which the series' valid part begins, 0 to
        len(series) - 1. Windows lie inside the valid part.

    Returns a float32 array of the series' length: NaN before index
    start + n - 1, and from there on, bit for bit as FORCAST writes it, the
    value at the window's last element of the straight line fitted by least
    squares to the n elements ending there (their indexes as abscissas).
    A window longer than the valid part leaves every element NaN.

    Raises ValueError for an n or start outside its range or a series that
    is not one-dimensional, TypeError for arguments that are not numbers.
    """
    values = _prices("series", series, double_ok=False)
    length = _whole_number("n", n, 2, _COUNT_LIMIT)
    return _rarere.forecast(values, length, _start(start, len(values)))


def ma_close(close, n):
    """Simple moving average of the close over n bars: MYMACLOSE.

    close: the closes, a one-dimensional array-like of numbers (converted
        to float32; float64 rounds to nearest).
    n: the period, a whole number from 1 to 16777216 (2^24); a whole-valued
        float is accepted, a fractional one raises ValueError instead of
        being truncated as the chart program would.

    Returns a float32 array of the closes' length: NaN before index n - 1
    (ma_close_lookback(n)), and from there on the mean of the n closes
    ending at each bar, summed in double precision newest first and rounded
    once to float32, bit for bit as MYMACLOSE writes it.

    Raises ValueError for an n outside its range or closes that are not
    one-dimensional, TypeError for arguments that are not numbers.
    """
    values = _prices("close", close)
    return _rarere.ma_close(values, _whole_number("n", n, 1, _COUNT_LIMIT))


def ma_var(close, n, start=0):
    """Moving average of the close from a series' valid start: MYMAVAR.

    close: the closes, a one-dimensional array-like of numbers (converted
        to float32; float64 rounds to nearest).
    n: the period, a whole number from 1 to 16777216 (2^24); a whole-valued
        float is accepted, a fractional one raises ValueError.
    start: the index at which the valid part of the series that the chart
        formula passes as argument 1 begins, 0 to len(close) - 1 (only this
        index of that series matters).

    Returns a float32 array of the closes' length: NaN before index
    start + n - 1, and from there on the mean of the n closes ending at each
    bar, bit for bit as MYMAVAR writes it.

    Raises ValueError for an n or start outside its range or closes that
    are not one-dimensional, TypeError for arguments that are not numbers.
    """
    values = _prices("close", close)
    period = _whole_number("n", n, 1, _COUNT_LIMIT)
    return _rarere.ma_var(values, period, _start(start, len(values)))


def ma_close_lookback(n):
    """The number of bars before a result bar that ma_close(close, n) needs:
    MYMACLOSE_CALC_PREV, n - 1.

    n: a whole number from -16777216 to 16777216; as in the chart program,
        n of 0 or less is answered too (0 gives -1), although ma_close
        refuses it. A fractional float raises ValueError.
    """
    return _rarere.ma_close_lookback(_whole_number("n", n, -_COUNT_LIMIT, _COUNT_LIMIT))


def ma_var_lookback(n):
    """The number of bars before a result bar that the average of
    ma_var(close, n, start) needs: MYMAVAR_CALC_PREV, n - 1 (the period less
    one, not start + n - 1).

    n: a whole number from -16777216 to 16777216; n of 0 or less is answered
        too (0 gives -1), as in the chart program. A fractional float raises
        ValueError.
    """
    return _rarere.ma_var_lookback(_whole_number("n", n, -_COUNT_LIMIT, _COUNT_LIMIT))
