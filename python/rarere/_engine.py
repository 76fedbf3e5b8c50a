"""rarere.Engine: one security's engine across calls, for live bars."""

from __future__ import annotations

import threading
from typing import Any, Dict, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _rarere
from ._inputs import Rows, _SKIPPED, apply_checks, bars, is_time_index

ENGINE_SERIES: Tuple[str, ...] = tuple(_rarere.ENGINE_SERIES)

class Bar(NamedTuple):
    """One bar's eleven engine values, floats, in accessor order.

    What Engine.add, update, remove, last and e[i] return: bar.UPP, bar.P1,
    or unpacked as a tuple. Each is the float32 value of engine() at that
    bar, exactly (NaN before the series' first valid index: HS and LS at
    bar 0, the others at bars 0 and 1).

        HS, LS     the upper and lower trend lines
        HHS, LLS   the upper and lower channel lines
        US, DS     the upper and lower volatility bands
        S1, P0     the trend-line and channel-line crossing flags, 0.0 or 1.0
        P1         the regime: 1.0 long, 0.0 flat
        UPP, UDD   the upper and lower stop lines
    """

    HS: float
    LS: float
    HHS: float
    LLS: float
    US: float
    DS: float
    S1: float
    P0: float
    P1: float
    UPP: float
    UDD: float


Bar.__module__ = "rarere"
assert Bar._fields == ENGINE_SERIES, "Bar's fields are the engine's series, in accessor order"

Float32Array = npt.NDArray[np.float32]


def _complete(arrays: Any, rows: Rows) -> None:
    """Raises ValueError for a missing price (an Engine takes complete bars);
    warns (BarWarning) once a kind of suspect bar."""
    checks = _rarere.check_bars(*arrays)
    partial, counts, firsts = checks
    if partial >= 0 or counts[_SKIPPED]:
        at = partial if partial >= 0 else firsts[_SKIPPED]
        names = [n for n, a in zip(("high", "low", "close"), arrays) if np.isnan(a[at])]
        verb = "is" if len(names) == 1 else "are"
        raise ValueError(
            f"{' and '.join(names)} {verb} missing at {rows.at(at)}: Engine takes complete bars, "
            "so drop or fill rows with missing prices first"
        )
    if any(counts):
        apply_checks(checks, arrays, rows, False)


def _check_one(high: float, low: float, close: float, position: int) -> None:
    """The checks of one bar given to add() or update()."""
    arrays = [np.array([v], dtype=np.float32) for v in (high, low, close)]
    _complete(arrays, Rows(1, None, False, offset=position))


_rarere._set_stream_types(Bar, _check_one)


# The index of an Engine fed Series: (base, kept, tail, reverse). The bars'
# labels are base[:kept] and then those of `tail`, a linked list
# (label, rest) of the labels add() gave, newest first: an add or a remove
# makes a new record in O(1), set by the C++ call in the same step as the
# bars. reverse: results come newest first, as the Series came.
_Meta = Tuple[Any, int, Optional[tuple], bool]


def _labels(meta: _Meta) -> Any:
    """The bars' index, oldest first."""
    import pandas as pd

    base, kept, tail, _ = meta
    added = []
    while tail is not None:
        added.append(tail[0])
        tail = tail[1]
    index = base[:kept]
    return index.append(pd.Index(added[::-1])) if added else index


def _last_label(meta: _Meta) -> Any:
    base, kept, tail, _ = meta
    return tail[0] if tail is not None else base[kept - 1]


def _after_last(meta: Optional[_Meta], count: int, label: Any, what: str) -> None:
    """Refuses a label that does not come after the Engine's last bar."""
    if meta is None or count == 0:
        return
    last = _last_label(meta)
    try:
        after = bool(label > last)
    except TypeError:
        after = False
    if not after:
        raise ValueError(f"{what} {label!r} does not come after the Engine's last bar, {last!r}")


def _result(block: np.ndarray, meta: Optional[_Meta]) -> Any:
    if meta is None:
        return dict(zip(ENGINE_SERIES, block))
    import pandas as pd

    index = _labels(meta)
    if meta[3]:
        block, index = np.ascontiguousarray(block[:, ::-1]), index[::-1]
    return pd.DataFrame(block.T, index=index, columns=list(ENGINE_SERIES), copy=False)


def _one_row(bar: Any, label: Any) -> Any:
    import pandas as pd

    values = np.array(bar, dtype=np.float32).reshape(1, len(ENGINE_SERIES))
    return pd.DataFrame(values, index=pd.Index([label]), columns=list(ENGINE_SERIES), copy=False)


class Engine:
    """The engine for one security across calls: a streaming engine for live bars.

    It keeps the bars, the series and the engine's saved state, so that a
    call recomputes only from where the bars changed:

        e = rarere.Engine()
        lines = e.run(high, low, close)     # all bars; a later run() goes on where they agree
        lines = e.append(high, low, close)  # bars added at the end (one or more)
        bar = e.add(high, low, close)       # one new bar: its eleven values, O(1)
        bar = e.update(high, low, close)    # the last bar replaced (a tick): its values
        bar = e.remove()                    # the last bar (remove(k): k bars) taken away
        e.last, e[-1], e[i]                 # a bar's eleven values
        e["UPP"], e.series("UPP")           # a read-only view of a whole series

    run() and append() return what engine() returns on all bars so far,
    bit for bit: a dict of eleven float32 arrays for arrays in, a DataFrame
    on the bars' index for Series in. They take prices as engine() does: a
    time index (DatetimeIndex, PeriodIndex) that runs newest first is
    computed oldest first and the rows come back in its order; one out of
    time order, or Series on different indexes, are refused. An append on
    Series must continue the index: its first bar in time must come after
    the Engine's last. run() compares the bars with the last call's, bit for
    bit, and resumes from the engine's state saved at or before the first
    changed bar; append() compares nothing. resumed_from tells where the
    last call went on from: -1 a whole pass, the bar count when nothing
    changed.

    add() and update() take one bar's prices as numbers and return that
    bar's eleven values as a Bar (a namedtuple of floats: bar.UPP, bar.P1),
    or, on an Engine fed Series, a one-row DataFrame; add() then takes the
    new bar's label as `at` (on an integer index, the next integer by
    default). Both step that bar alone from the state the Engine kept, in
    constant time whatever the bar count. remove(k) takes the last k bars
    away and returns the new last bar's values (None when none is left).

    The views that e["UPP"] and e.series("UPP") return are the Engine's own
    arrays, read-only and without a copy, valid until the next call that
    changes the Engine: after it a view may show new values or old ones
    (never freed memory); read it again. A bar's values (e[i], e.last) are
    copies. Every value equals what engine() gives on the same bars, bit
    for bit.

    Prices become float32 as in engine(); a missing (NaN) price is a
    ValueError, since a stream has no row to skip; suspect bars warn
    (BarWarning) as in engine(). A call that raises leaves the Engine as it
    was. Calls from several threads wait for each other (the GIL is released
    while one waits); each Engine has memory of its own. copy.copy and
    copy.deepcopy make an Engine with a state of its own, and an Engine
    pickles with its state (the bars, the series and the saved state: an
    unpickled Engine goes on as the original would, bit for bit).
    """

    # _lock: held by the calls that make the index record from the one they
    # read (run, append, add and remove on Series), so that two threads do
    # not build on the same one; the C++ state has its own lock for the bars.
    __slots__ = ("_state", "_lock", "__weakref__")

    def __init__(self) -> None:
        self._state = _rarere.EngineState()
        self._lock = threading.Lock()

    def run(self, high: Any, low: Any, close: Any) -> Any:
        """All bars of the security, oldest first; the eleven series."""
        with self._lock:
            return self._run(high, low, close)

    def _run(self, high: Any, low: Any, close: Any) -> Any:
        arrays, index, reverse = bars(high, low, close)
        arrays = [a.astype(np.float32, copy=False) for a in arrays]
        _complete(arrays, Rows(len(arrays[0]), index, reverse))
        meta = None if index is None else (index[::-1] if reverse else index, len(index), None, reverse)
        return _result(self._state.run(arrays[0], arrays[1], arrays[2], meta), meta)

    def append(self, high: Any, low: Any, close: Any) -> Any:
        """Bars added after the last call's; the eleven series of all bars."""
        with self._lock:
            return self._append(high, low, close)

    def _append(self, high: Any, low: Any, close: Any) -> Any:
        arrays, index, reverse = bars(high, low, close)
        arrays = [a.astype(np.float32, copy=False) for a in arrays]
        state = self._state
        count, meta = state.bar_count, state.meta
        if count > 0 and (meta is None) != (index is None):
            held = "Series" if meta is not None else "arrays"
            raise TypeError(f"this Engine holds bars given as {held}: append {held} too")
        _complete(arrays, Rows(len(arrays[0]), index, reverse, offset=count))
        if index is not None:
            added = index[::-1] if reverse else index
            if len(added):
                _after_last(meta, count, added[0], "the first appended bar,")
            if count == 0:
                meta = (added, len(added), None, reverse)
            else:
                assert meta is not None
                joined = _labels(meta).append(added)
                meta = (joined, len(joined), None, meta[3])
        elif count == 0:
            meta = None
        block = state.append(arrays[0], arrays[1], arrays[2], meta)
        return _result(block, meta if meta is not None else state.meta)

    def add(self, high: Any, low: Any, close: Any, *, at: Any = None) -> Any:
        """One new bar after the last; its eleven values (a Bar, or a one-row
        DataFrame on an Engine fed Series, labelled `at`)."""
        state = self._state
        if state.meta is None and at is None:
            return state.add(high, low, close)  # refused when another thread fed Series meanwhile
        with self._lock:
            return self._add_labelled(high, low, close, at)

    def _add_labelled(self, high: Any, low: Any, close: Any, at: Any) -> Any:
        state = self._state
        meta = state.meta
        if meta is None:
            raise TypeError("at= labels a bar of an Engine fed Series; this one was fed arrays")
        count = state.bar_count
        if at is None:
            last = _last_label(meta) if count else None
            if count == 0 or not isinstance(last, (int, np.integer)) or is_time_index(meta[0]):
                raise TypeError("add() on an Engine fed Series needs the new bar's label: add(h, l, c, at=label)")
            at = last + 1
        _after_last(meta, count, at, "the added bar's label")
        if count == 0:
            import pandas as pd

            new_meta: _Meta = (pd.Index([at]), 1, None, meta[3])
        else:
            new_meta = (meta[0], meta[1], (at, meta[2]), meta[3])
        return _one_row(state.add(high, low, close, new_meta), at)

    def update(self, high: Any, low: Any, close: Any) -> Any:
        """The last bar replaced (a tick); its eleven values."""
        state = self._state
        bar = state.update(high, low, close)
        meta = state.meta
        return bar if meta is None else _one_row(bar, _last_label(meta))

    def remove(self, k: Any = 1) -> Any:
        """The last k bars taken away; the new last bar's values, or None."""
        with self._lock:
            return self._remove(k)

    def _remove(self, k: Any) -> Any:
        state = self._state
        meta = state.meta
        if meta is not None and not isinstance(k, bool) and isinstance(k, int) and 0 < k <= state.bar_count:
            base, kept, tail, reverse = meta
            left = k
            while left and tail is not None:
                tail, left = tail[1], left - 1
            meta = (base, kept - left, tail, reverse)
        bar = state.remove(k, meta)
        if bar is None or meta is None:
            return bar
        return _one_row(bar, _last_label(meta))

    @property
    def last(self) -> Any:
        """The last bar's eleven values (a Bar), or None when there is none."""
        return self._state.bar(-1) if self._state.bar_count else None

    def __getitem__(self, key: Union[int, str]) -> Any:
        """e[i]: bar i's eleven values (a Bar; negative from the end);
        e["UPP"]: the series' read-only view, as series()."""
        if isinstance(key, str):
            return self._state.series(key)
        if isinstance(key, (bool, np.bool_)) or not isinstance(key, (int, np.integer)):
            raise TypeError(f"an Engine is indexed by a bar (an int) or a series name, got {type(key).__name__}")
        return self._state.bar(int(key))

    def series(self, name: str) -> Float32Array:
        """A read-only view of the series `name` (HS ... UDD) of all bars,
        oldest first, valid until the next call that changes the Engine."""
        return self._state.series(name)

    @property
    def index(self) -> Any:
        """The bars' index, oldest first, on an Engine fed Series; else None."""
        meta = self._state.meta
        return None if meta is None else _labels(meta)

    def __len__(self) -> int:
        return self._state.bar_count

    @property
    def resumed_from(self) -> int:
        """The bar the last call went on from: -1 a whole pass, the bar count when nothing changed."""
        return self._state.resumed_from

    def __copy__(self) -> "Engine":
        copy = Engine.__new__(Engine)
        with self._lock:
            copy._state = self._state.clone()
        copy._lock = threading.Lock()
        return copy

    def __deepcopy__(self, memo: Dict[int, Any]) -> "Engine":
        return self.__copy__()

    def __getstate__(self) -> Tuple[Any, ...]:
        with self._lock:
            state = self._state.clone()  # one consistent state, whatever other threads do
        meta = state.meta
        if meta is not None:
            labels = _labels(meta)
            meta = (labels, len(labels), None, meta[3])
        return (1, state.prices(), state.image(), meta)

    def __setstate__(self, state: Tuple[Any, ...]) -> None:
        version, (high, low, close), image, meta = state
        if version != 1:
            raise ValueError(f"an Engine pickled by a later rarere (state version {version})")
        self._state = _rarere.EngineState()
        self._lock = threading.Lock()
        self._state.restore(high, low, close, image, meta)

    def __repr__(self) -> str:
        return f"<rarere.Engine of {len(self)} bars>"

