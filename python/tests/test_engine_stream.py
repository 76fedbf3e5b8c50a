"""rarere.Engine bar by bar: add, update and remove return, and the views
show, what engine() gives on the same bars, bit for bit.

A random walk of steps of every kind; RARERE_STREAM_STEPS=100000 runs a
long one (the default is short). The counts by kind are printed (pytest -s).
"""

import collections
import os
import warnings

import numpy as np
import pytest

import rarere
from conftest import assert_same_bits, random_walk

STEPS = int(os.environ.get("RARERE_STREAM_STEPS", "1500"))
SPECIALS = np.array([0.0, -0.0, np.inf, -np.inf, 1e-40, -1e-40, 1.4e-45, 3e38], dtype=np.float32)


def as_bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


class Bars:
    """The bars the Engine should hold, oldest first."""

    def __init__(self, high, low, close):
        self.columns = [list(high), list(low), list(close)]

    def arrays(self):
        return [np.array(c, dtype=np.float32) for c in self.columns]

    def __len__(self):
        return len(self.columns[0])


def price(rng, last):
    """A bar near the last close, now and then with a special price."""
    close = np.float32(last * np.exp(rng.normal(0, 0.01)))
    bar = [np.float32(close * 1.005), np.float32(close * 0.995), close]
    if rng.random() < 0.03:
        bar[rng.integers(3)] = rng.choice(SPECIALS)
    return bar


def check_step(e, bars, returned):
    arrays = bars.arrays()
    whole = rarere.engine(*arrays)
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(e.series(name), whole[name])
    if returned is not None:
        last = [whole[name][-1] for name in rarere.ENGINE_SERIES]
        assert (as_bits(returned) == as_bits(last)).all()
        assert (as_bits(e.last) == as_bits(last)).all()


def test_random_steps_give_engine_bits():
    rng = np.random.default_rng(36)
    start = random_walk(1900, seed=36)
    e = rarere.Engine()
    e.run(*start)
    bars = Bars(*start)
    counts = collections.Counter()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", rarere.BarWarning)
        for step in range(STEPS):
            last_close = float(bars.columns[2][-1]) if len(bars) else 100.0
            if not np.isfinite(last_close) or last_close <= 0 or last_close > 1e30:
                last_close = 100.0
            roll = rng.random()
            returned = None
            if roll < 0.40 or len(bars) == 0:
                kind, bar = "add", price(rng, last_close)
                returned = e.add(*(float(v) for v in bar))
                for c, v in zip(bars.columns, bar):
                    c.append(v)
            elif roll < 0.75:
                kind, bar = "update", price(rng, last_close)
                returned = e.update(*(float(v) for v in bar))
                for c, v in zip(bars.columns, bar):
                    c[-1] = v
            elif roll < 0.88:
                # Mostly a few bars; once the walk is long, more, to keep it near 2,000 to 5,000 bars.
                k = int(min(len(bars), rng.integers(1, 6 if len(bars) < 5000 else 1000)))
                kind = "remove"
                returned = e.remove(k)
                for c in bars.columns:
                    del c[len(c) - k:]
                if not len(bars):
                    assert returned is None
                    returned = None
            elif roll < 0.94:
                k = int(rng.integers(1, 300))
                kind, added = "append", [price(rng, last_close) for _ in range(k)]
                new = [np.array(col, dtype=np.float32) for col in zip(*added)]
                e.append(*new)
                for c, n in zip(bars.columns, new):
                    c.extend(n)
            else:
                kind = "run"
                arrays = bars.arrays()
                if len(bars) > 10 and rng.random() < 0.5:
                    at = int(rng.integers(len(bars)))
                    arrays[2][at] = np.float32(arrays[2][at] * np.float32(1.0001))
                    arrays[0][at] = max(arrays[0][at], arrays[2][at])
                    bars = Bars(*arrays)
                got = e.run(*arrays)
                for name in rarere.ENGINE_SERIES:
                    assert_same_bits(got[name], e.series(name))
            counts[kind] += 1
            check_step(e, bars, returned)
            assert len(e) == len(bars)
    print("steps by kind:", dict(counts), "bars at the end:", len(bars))
    assert set(counts) == {"add", "update", "remove", "append", "run"}


def test_views_are_read_only_and_stay_readable():
    e = rarere.Engine()
    e.run(*random_walk(300, seed=1))
    view = e["UPP"]
    with pytest.raises(ValueError):
        view[0] = 1.0
    for _ in range(2000):  # grows the store: the old view keeps the old one
        e.add(101.0, 99.0, 100.0)
    assert len(view) == 300 and np.isfinite(view[2:]).all()
    assert len(e.series("UPP")) == 2300
    with pytest.raises(KeyError, match="no series XX"):
        e["XX"]


def test_bars_and_series_by_position_and_name():
    high, low, close = random_walk(50, seed=2)
    e = rarere.Engine()
    whole = e.run(high, low, close)
    assert isinstance(e[10], rarere.Bar) and e[10].UPP == whole["UPP"][10]
    assert e[-1] == e.last
    assert np.isnan(e[0].HS) and np.isnan(e[1].UPP) and not np.isnan(e[1].HS)
    with pytest.raises(IndexError):
        e[50]
    with pytest.raises(IndexError, match="no bar to update"):
        rarere.Engine().update(1.0, 1.0, 1.0)
    assert rarere.Engine().last is None
