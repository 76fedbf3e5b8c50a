"""Calls on several threads at once give the bits of the same calls made one
after another: every call has its own store and result arrays."""

import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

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



# Threads hammering one Engine with run and append, in a child process so
# that a deadlock fails the test instead of hanging it. Thread t runs
# bars + t bars of one walk or appends the same APPEND bars, so a result's
# length names the calls before it: bars + t + APPEND * m is the run of
# thread t and m appends after it. Every result must have the bits that
# these calls made one after another on a fresh Engine give.
ONE_ENGINE = r"""
import sys, threading
import numpy as np
import rarere

threads, bars, calls = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
APPEND = 11
rng = np.random.default_rng(threads)
walk = [(100.0 + np.cumsum(rng.normal(0, 1, bars + APPEND))).astype(np.float32) for _ in range(2)]
close, extra = walk
high, low = close + np.float32(1), close - np.float32(1)
tail = [extra[:APPEND] + np.float32(1), extra[:APPEND] - np.float32(1), extra[:APPEND]]
e = rarere.Engine()
results = []

def hammer(t):
    for k in range(calls):
        if k % 3 == 0:
            n = bars + t
            got = e.run(high[:n], low[:n], close[:n])
        else:
            got = e.append(*tail)
        results.append(got)

e.run(high[:bars], low[:bars], close[:bars])
pool = [threading.Thread(target=hammer, args=(t,)) for t in range(threads)]
for p in pool: p.start()
for p in pool: p.join()

for got in results:
    length = len(got["HS"])
    t, m = (length - bars) % APPEND, (length - bars) // APPEND
    n = bars + t
    prices = [np.concatenate([a[:n]] + [b] * m) for a, b in zip((high, low, close), tail)]
    replay = rarere.Engine()
    replay.run(*(p[:n] for p in prices))
    for _ in range(m):
        expected = replay.append(*tail)
    if m == 0:
        expected = rarere.engine(*prices)
    for name in rarere.ENGINE_SERIES:
        assert (got[name].view(np.uint32) == expected[name].view(np.uint32)).all(), (length, name)
print(len(results))
"""


@pytest.mark.parametrize("threads, bars", [(2, 100), (4, 2000), (8, 100000)])
def test_threads_on_one_engine_take_turns(threads, bars):
    calls = 6
    done = subprocess.run([sys.executable, "-c", ONE_ENGINE, str(threads), str(bars), str(calls)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == threads * calls


# Threads streaming into one Engine at once: add, update, remove, views and
# bars in any interleaving. Whatever order the calls took, the Engine must
# end as engine() on the bars it holds, and every view must have been
# readable throughout.
STREAMING = r"""
import sys, threading
import numpy as np
import rarere

threads = int(sys.argv[1])
e = rarere.Engine()
c = (100 + np.cumsum(np.random.default_rng(0).normal(0, 0.1, 3000))).astype(np.float32)
e.run(c + 1, c - 1, c)

def stream(t):
    rng = np.random.default_rng(t)
    for k in range(3000):
        roll = rng.random()
        close = float(100 + rng.normal(0, 1))
        if roll < 0.45:
            e.add(close + 1, close - 1, close)
        elif roll < 0.8:
            e.update(close + 1, close - 1, close)
        elif roll < 0.9 and len(e) > 10:
            try:
                e.remove(int(rng.integers(1, 4)))
            except IndexError:
                pass  # another thread took the bars first
        else:
            view = e["UPP"]
            assert np.isfinite(view[2:]).all()
            e.last

pool = [threading.Thread(target=stream, args=(t,)) for t in range(threads)]
for p in pool: p.start()
for p in pool: p.join()
whole = rarere.engine(*e._state.prices())
for name in rarere.ENGINE_SERIES:
    assert (e.series(name).view(np.uint32) == whole[name].view(np.uint32)).all(), name
print(len(e))
"""


@pytest.mark.parametrize("threads", [2, 8])
def test_threads_streaming_into_one_engine(threads):
    done = subprocess.run([sys.executable, "-c", STREAMING, str(threads)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) > 3000
