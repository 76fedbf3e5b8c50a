"""Calls on several threads at once give the bits of the same calls made one
after another: every call has its own store and result arrays."""

from concurrent.futures import ThreadPoolExecutor

import rarere
from conftest import assert_same_bits, random_walk

# Long enough for the engine's stretches side by side; different walks, so
# that a shared store would show.
WALKS = [random_walk(count, seed=seed) for seed, count in enumerate([70001, 9000, 2049, 30000, 500, 45000, 12000, 2048])]


def run(walk):
    high, low, close = walk
    return {
        "engine": rarere.engine(high, low, close),
        "forecast": rarere.forecast(close, 30, 4),
        "ma_close": rarere.ma_close(close, 60),
        "ma_var": rarere.ma_var(close, 11, 7),
    }


def test_threads_give_the_bits_of_one_call_after_another():
    one_by_one = [run(walk) for walk in WALKS]
    with ThreadPoolExecutor(max_workers=len(WALKS)) as pool:
        for _ in range(3):
            at_once = list(pool.map(run, WALKS))
            for got, expected in zip(at_once, one_by_one):
                for name in rarere.ENGINE_SERIES:
                    assert_same_bits(got["engine"][name], expected["engine"][name])
                for key in ("forecast", "ma_close", "ma_var"):
                    assert_same_bits(got[key], expected[key])
