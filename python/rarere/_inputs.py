"""Prices in, results out: conversion, the order of a time index, and the
rules for missing and suspect prices, shared by every public function."""

from __future__ import annotations

import contextvars
import sys
import warnings
from types import FrameType
from typing import Any, Optional, Sequence, Tuple

import numpy as np

from . import _rarere


class BarWarning(UserWarning):
    """Bars kept as they are but that usually mean a fault in the data, or
    rows skipped because every price is missing.

    A call warns once for each kind it met, with the count and the first
    position (and index label): a price of zero or below, the high below the
    low, the close outside high to low, rows skipped. Silence them with
    warnings.simplefilter("ignore", rarere.BarWarning), or make them errors
    with "error" in place of "ignore".
    """


# The kinds of _rarere.check_bars, in its order.
_KINDS = (
    "with a zero or negative price, kept: some futures and spreads trade below zero",
    "with the high below the low, kept as they are",
    "with the close outside high to low, kept as they are",
    "skipped: their prices are all missing, NaN or NA",
)
_SKIPPED = 3
_NATIVE = {np.dtype(np.float32), np.dtype(np.float64)}

_LENGTH_LIMIT = (1 << 31) - 1


def describe(value: Any) -> str:
    return "None" if value is None else type(value).__name__


def as_prices(name: str, values: Any, double_ok: bool = True) -> np.ndarray:
    """values as a 1-D C-contiguous float32 array, or float64 when the
    extension rounds it itself (double_ok). pandas' nullable dtypes give NaN
    where they hold NA."""
    if type(values) is np.ndarray and values.ndim == 1 and values.flags.c_contiguous:
        if values.dtype in _NATIVE and (double_ok or values.dtype == np.float32):
            return values
    if values is None:
        raise TypeError(f"{name} must be an array or Series, got None")
    dtype = getattr(values, "dtype", None)
    if dtype is not None and not isinstance(dtype, np.dtype) and hasattr(values, "to_numpy"):
        if getattr(dtype, "kind", "O") not in "iuf":
            raise TypeError(f"{name} must hold numbers, got dtype {dtype}")
        values = values.to_numpy(dtype=np.float64, na_value=np.nan)
    array = np.asarray(values)
    if array.ndim == 0 and array.dtype.kind not in "iuf":
        raise TypeError(f"{name} must be an array or Series, got {describe(values)}")
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got {array.ndim} dimensions")
    if array.dtype.kind not in "iuf":
        # A bool array is most likely a mask passed in a price's place.
        raise TypeError(f"{name} must hold numbers, got dtype {array.dtype}")
    if array.shape[0] > _LENGTH_LIMIT:
        raise ValueError(f"{name} must have at most {_LENGTH_LIMIT} elements, got {array.shape[0]}")
    if array.dtype in _NATIVE and (double_ok or array.dtype == np.float32):
        return np.ascontiguousarray(array)
    return np.ascontiguousarray(array, dtype=np.float32)


def flag(name: str, value: Any) -> bool:
    """A yes-or-no argument: a bool (numpy's too), anything else a TypeError."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise TypeError(f"{name} must be True or False, got {describe(value)}")


def index_of(*values: Any) -> Any:
    """The index of the pandas Series among values (one index for all), or None."""
    found = None
    pd = sys.modules.get("pandas")
    if pd is None:
        return None
    for value in values:
        if isinstance(value, pd.Series):
            if found is None:
                found = value.index
            elif not value.index.equals(found):
                raise ValueError("the Series must share one index: align them first, with Series.align or pandas.concat")
    return found


def is_time_index(index: Any) -> bool:
    """A DatetimeIndex or a PeriodIndex: an index that orders the bars in time."""
    pd = sys.modules.get("pandas")
    return index is not None and pd is not None and isinstance(index, (pd.DatetimeIndex, pd.PeriodIndex))


def newest_first(index: Any, what: str = "the index") -> bool:
    """True for a time index (DatetimeIndex, PeriodIndex) that runs newest
    first; refuses one out of time order."""
    if not is_time_index(index) or len(index) < 2:
        return False
    if index.is_monotonic_increasing:
        return False
    if index.is_monotonic_decreasing:
        return True
    raise ValueError(f"{what} is out of time order; sort it first, with sort_index(), oldest or newest first")


def oldest_first(arrays: Sequence[np.ndarray], reverse: bool) -> list:
    return [np.ascontiguousarray(a[::-1]) for a in arrays] if reverse else list(arrays)


def same_length(arrays: Sequence[np.ndarray]) -> None:
    """Raises ValueError unless high, low and close (in this order) have one length."""
    lengths = [len(a) for a in arrays]
    if lengths[0] != lengths[1] or lengths[0] != lengths[2]:
        raise ValueError(
            f"high, low and close must have the same length, got {lengths[0]}, {lengths[1]} and {lengths[2]}"
        )


def bars(high: Any, low: Any, close: Any) -> Tuple[list, Any, bool]:
    """(high, low, close oldest first, the Series' index or None, whether it runs newest first)."""
    arrays = [as_prices("high", high), as_prices("low", low), as_prices("close", close)]
    same_length(arrays)
    if not arrays[0].dtype == arrays[1].dtype == arrays[2].dtype:
        arrays = [a.astype(np.float32, copy=False) for a in arrays]
    if type(high) is type(low) is type(close) is np.ndarray:
        return arrays, None, False
    index = index_of(high, low, close)
    reverse = newest_first(index)
    return oldest_first(arrays, reverse), index, reverse


def _outside_level() -> int:
    """The stacklevel of the first frame outside this package."""
    frame: Optional[FrameType] = sys._getframe(1)
    level = 1
    while frame is not None and frame.f_globals.get("__name__", "").startswith("rarere"):
        frame, level = frame.f_back, level + 1
    return level


class Rows:
    """Where positions of the oldest-first arrays are in the caller's rows."""

    def __init__(
        self, count: int, index: Any, reverse: bool, prefix: str = "", offset: int = 0, frame_rows: Any = None
    ) -> None:
        self.count, self.index, self.reverse, self.prefix = count, index, reverse, prefix
        self.offset = offset  # bars before these, counted in the positions (an Engine's)
        self.frame_rows = frame_rows  # a security's rows in a long frame (by=)

    def at(self, position: int) -> str:
        caller = self.count - 1 - position if self.reverse else position
        label = "" if self.index is None else f" (index label {self.index[caller]})"
        row = "" if self.frame_rows is None else f", row {self.frame_rows[caller]} of the frame"
        return f"position {self.offset + caller}{label}{row}"


def apply_checks(checks: tuple, arrays: Sequence[Optional[np.ndarray]], rows: Rows, skip_missing: bool) -> None:
    """Raises ValueError for a bar with some prices missing (and, without
    skip_missing, for a row with all of them missing); warns once a kind."""
    partial, counts, firsts = checks
    if partial >= 0:
        names = [n for n, a in zip(("high", "low", "close"), arrays) if a is not None and np.isnan(a[partial])]
        verb = "is" if len(names) == 1 else "are"
        raise ValueError(
            f"{rows.prefix}{' and '.join(names)} {verb} missing at {rows.at(partial)} while the bar has other "
            "prices; fill it in or drop the row"
        )
    if not any(counts):
        return
    if counts[_SKIPPED] and not skip_missing:
        every = "high, low and close are" if arrays[0] is not None else "close is"
        raise ValueError(
            f"{rows.prefix}{every} missing at {rows.at(firsts[_SKIPPED])}, "
            f"and on {counts[_SKIPPED]} rows in all; skip_missing=True leaves such rows out"
        )
    for kind, count in enumerate(counts):
        if count:
            what = ("row" if count == 1 else "rows") if kind == _SKIPPED else ("bar" if count == 1 else "bars")
            first = "at" if count == 1 else "the first at"
            warnings.warn(
                f"{rows.prefix}{count} {what} {_KINDS[kind]}; {first} {rows.at(firsts[kind])}",
                BarWarning,
                stacklevel=_outside_level(),
            )


def apply_many_checks(found: Sequence[tuple], skip_missing: bool) -> None:
    """apply_checks for many securities' (checks, arrays, rows): errors for
    the first security that has one; then one warning a kind for them all,
    with the count of securities and of bars and the first of them."""
    totals: list = [[0, 0, None] for _ in _KINDS]
    for checks, arrays, rows in found:
        partial, counts, firsts = checks
        if partial >= 0 or (counts[_SKIPPED] and not skip_missing):
            apply_checks(checks, arrays, rows, skip_missing)
        for kind, count in enumerate(counts):
            if count:
                totals[kind][0] += 1
                totals[kind][1] += count
                if totals[kind][2] is None:
                    totals[kind][2] = (checks, arrays, rows)
    for kind, (securities, count, first) in enumerate(totals):
        if securities == 1:
            checks, arrays, rows = first
            only = tuple(c if k == kind else 0 for k, c in enumerate(checks[1]))
            apply_checks((-1, only, checks[2]), arrays, rows, True)
        elif securities:
            checks, arrays, rows = first
            what = ("row" if count == 1 else "rows") if kind == _SKIPPED else ("bar" if count == 1 else "bars")
            warnings.warn(
                f"{count} {what} in {securities} securities {_KINDS[kind]}; the first in "
                f"{rows.prefix.rstrip(': ')} at {rows.at(checks[2][kind])}",
                BarWarning,
                stacklevel=_outside_level(),
            )


# Set by a call over many securities' closes (by=): (the list its checks go
# to, the security's prefix, its rows), so that they are applied once for
# all. A context variable: each thread has its own.
collecting: contextvars.ContextVar[Optional[tuple]] = contextvars.ContextVar("collecting", default=None)


def check_closes(close: np.ndarray, index: Any, reverse: bool, skip_missing: bool) -> bool:
    """Applies the checks to closes alone; returns whether rows are to be skipped."""
    checks = _rarere.check_bars(None, None, close)
    if checks[0] >= 0 or any(checks[1]):
        into = collecting.get()
        if into is None:
            apply_checks(checks, (None, None, close), Rows(len(close), index, reverse), skip_missing)
        else:
            found, prefix, rows = into
            found.append((checks, (None, None, close), Rows(len(close), index, reverse, prefix, frame_rows=rows)))
    return checks[1][_SKIPPED] > 0
