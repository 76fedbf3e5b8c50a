"""rarere.engine against FORZQ2 and the accessors of the native module."""

import numpy as np
import pytest

import rarere
from conftest import assert_bits_from, assert_same_bits, random_walk

SERIES = ("HS", "LS", "HHS", "LLS", "US", "DS", "S1", "P0", "P1", "UPP", "UDD")


def assert_engine_matches(reference, high, low, close):
    got = rarere.engine(high, low, close)
    expected = reference.engine(high, low, close)
    assert tuple(got) == SERIES and tuple(expected) == SERIES
    for name in SERIES:
        returned, buffer = expected[name]
        assert returned == rarere.ENGINE_FIRST_VALID[name]
        assert_bits_from(got[name], buffer, returned)


def test_series_names_and_first_valid_indexes():
    assert rarere.ENGINE_SERIES == SERIES
    assert rarere.ENGINE_FIRST_VALID == {name: 1 if name in ("HS", "LS") else 2 for name in SERIES}


def test_sample_matches_native(reference, sample):
    assert_engine_matches(reference, *sample)


# Below and above 2,048 bars, where the pass starts running stretches side by
# side; the last beyond the 2,097,152 bars whose records a thread keeps.
@pytest.mark.parametrize("count", [0, 1, 2, 3, 40, 2047, 2048, 2049, 6000, 70001, 2_100_000])
def test_random_walk_matches_native(reference, count):
    assert_engine_matches(reference, *random_walk(count, seed=count))


def test_memory_left_by_other_calls_does_not_show(reference):
    """A thread's buffer and the heap hand a call the bytes of calls before
    it, NaN among them: the pass writes every element it delivers."""
    for seed in (1, 2):
        high, low, close = random_walk(9000, seed=seed)
        poison = np.full(9000, np.nan, dtype=np.float32)
        rarere._rarere.engine(poison, poison, poison)  # a pass over NaN bars, no rows skipped
        assert_engine_matches(reference, high, low, close)


def test_prices_that_are_not_finite_go_through(reference):
    high, low, close = random_walk(5000, seed=7)
    low[2600], close[4000] = -np.inf, np.inf
    with pytest.warns(rarere.BarWarning):
        assert_engine_matches(reference, high, low, close)
    # A NaN price is refused before the pass (test_missing.py), in the
    # extension as well.
    high[100] = np.nan
    block, checks = rarere._rarere.engine(high, low, close)
    assert block is None and checks[0] == 100


def test_float64_rounds_to_nearest_float32():
    high, low, close = (a.astype(np.float64) + 1e-5 for a in random_walk(3000, seed=3))
    from_double = rarere.engine(high, low, close)
    from_float = rarere.engine(*(a.astype(np.float32) for a in (high, low, close)))
    mixed = rarere.engine(high, low.astype(np.float32), list(close))
    for name in SERIES:
        assert_same_bits(from_double[name], from_float[name])
        assert_same_bits(mixed[name], from_float[name])


def test_arrays_are_float32_of_the_input_length_and_own_their_memory():
    high, low, close = random_walk(300)
    out = rarere.engine(high, low, close)
    for name in SERIES:
        assert out[name].dtype == np.float32 and out[name].shape == (300,)
        assert out[name].flags.writeable and out[name].flags.c_contiguous
    assert set(np.unique(out["P1"][2:])) <= {0.0, 1.0}
