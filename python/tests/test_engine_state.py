"""rarere.Engine: one security's state across calls gives engine()'s bits."""

import numpy as np
import pytest

import rarere

from conftest import assert_same_bits


def walk(seed, n, scale=100.0):
    rng = np.random.default_rng(seed)
    close = scale + np.cumsum(rng.normal(0, 0.01 * scale, n))
    high = close + rng.random(n) * 0.02 * scale
    low = close - rng.random(n) * 0.02 * scale
    return [a.astype(np.float32) for a in (high, low, close)]


def assert_as_engine(lines, high, low, close):
    whole = rarere.engine(high, low, close)
    assert list(lines) == list(whole)
    for name in whole:
        assert_same_bits(lines[name], whole[name])


def test_run_again_and_append_give_the_whole_pass_bits():
    high, low, close = walk(1, 3300)
    e = rarere.Engine()
    n = 3000
    assert_as_engine(e.run(high[:n], low[:n], close[:n]), high[:n], low[:n], close[:n])
    assert e.resumed_from == -1 and len(e) == n
    assert_as_engine(e.run(high[:n], low[:n], close[:n]), high[:n], low[:n], close[:n])
    assert e.resumed_from == n  # identical bars: nothing ran
    ticked = close[:n].copy()
    ticked[-1] = np.nextafter(ticked[-1], np.float32(np.inf))
    assert_as_engine(e.run(high[:n], low[:n], ticked), high[:n], low[:n], ticked)
    assert e.resumed_from == n - 1
    close[n - 1] = ticked[-1]
    for k in (3000, 3100, 3200):
        lines = e.append(high[k : k + 100], low[k : k + 100], close[k : k + 100])
        # Beyond the store's room it grows into a copy: still one step from the carry.
        assert e.resumed_from == k
        assert_as_engine(lines, high[: k + 100], low[: k + 100], close[: k + 100])
    assert len(e) == 3300


@pytest.mark.parametrize(
    "change",
    [
        lambda h, l, c: c.__setitem__(1000, c[1000] * np.float32(1.001)),  # in the middle
        lambda h, l, c: h.__setitem__(0, np.float32(np.inf)),  # bar 0, to infinity (NaN is refused)
        lambda h, l, c: l.__setitem__(-5, np.float32(-0.0)),  # a recent bar, to -0
    ],
)
def test_a_changed_bar_gives_the_whole_pass_bits(change):
    high, low, close = walk(2, 2500)
    e = rarere.Engine()
    e.run(high, low, close)
    change(high, low, close)
    assert_as_engine(e.run(high, low, close), high, low, close)


def test_fewer_bars_and_no_bars():
    high, low, close = walk(3, 800)
    e = rarere.Engine()
    e.run(high, low, close)
    assert_as_engine(e.run(high[:500], low[:500], close[:500]), high[:500], low[:500], close[:500])
    empty = e.run(high[:0], low[:0], close[:0])
    assert all(len(v) == 0 for v in empty.values())
    assert_as_engine(e.append(high, low, close), high, low, close)


def test_arguments_are_checked():
    e = rarere.Engine()
    with pytest.raises(ValueError, match="same length"):
        e.run([1.0, 2.0], [1.0], [1.0, 2.0])
    with pytest.raises(ValueError, match="one-dimensional"):
        e.append([[1.0]], [[1.0]], [[1.0]])
    with pytest.raises(TypeError):
        e.run(["a"], ["b"], ["c"])


@pytest.mark.parametrize("column", [0, 1, 2])
def test_a_missing_price_is_refused_with_its_position(column):
    bars = walk(5, 50)
    bars[column][17] = np.nan
    e = rarere.Engine()
    name = ("high", "low", "close")[column]
    with pytest.raises(ValueError, match=f"{name} is missing at position 17"):
        e.run(*bars)
    with pytest.raises(ValueError, match="position 17"):
        e.append(*bars)
