"""rarere.engine from Python against the native engine pass, in one run.

On a random walk of each --bars count (default 10,000 and 1,000,000), each round times, in
turn: the native pass over bar records built beforehand (the extension's
private hook _time_native_pass) on a fresh store of its own, from the
store's growth to its release, and on a warm store (grown by the same pass
just before: the pass's compute alone); then rarere.engine on float32
arrays and on float64 arrays, each from the call until its result has been
dropped: argument checks, the price checks, conversion to the bar records
(and from float64), the pass, the eleven series with their NaN heads, and
freeing them. For each the fastest round counts, since other work on the
machine only slows a round down; the overhead is the Python call's time
over the warm native pass's.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/engine_bench.py [--bars N ...] [--rounds R]
"""

import argparse
import os
import platform
import statistics
import time

import numpy as np

import rarere
from rarere import _rarere


def cpu_model():
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def random_walk(count, seed=1):
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, count)))
    high = close * (1.0 + np.abs(rng.normal(0.0, 0.006, count)))
    low = close * (1.0 - np.abs(rng.normal(0.0, 0.006, count)))
    return high, low, close


def timed_call(prices):
    begin = time.perf_counter()
    result = rarere.engine(*prices)
    del result
    return time.perf_counter() - begin


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, nargs="+", default=[10_000, 1_000_000])
    parser.add_argument("--rounds", type=int, default=21)
    options = parser.parse_args()

    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print(f"{cpu_model()}, {os.cpu_count()} cores ({cores} usable); {options.rounds} rounds, fastest round")
    for bars in options.bars:
        run_size(bars, options.rounds)


def run_size(bars, rounds):
    doubles = random_walk(bars)
    floats = tuple(a.astype(np.float32) for a in doubles)
    runs = {
        "native pass, fresh store": lambda: _rarere._time_native_pass(*floats),
        "native pass, warm store": lambda: _rarere._time_native_pass(*floats, True),
        "rarere.engine, float32": lambda: timed_call(floats),
        "rarere.engine, float64": lambda: timed_call(doubles),
    }
    times = {name: [] for name in runs}
    timed_call(floats)  # the first call pays for the package's first touches
    # The order turns each round: a run's time depends on what the allocator
    # kept from the run before it.
    names = list(runs)
    for round_index in range(rounds):
        for k in range(len(names)):
            name = names[(round_index + k) % len(names)]
            times[name].append(runs[name]())
    native = min(times["native pass, warm store"])
    print(f'{bars:>12,} bars {"fastest ms":>11} {"median ms":>10} {"M bars/s":>9} {"overhead":>9}')
    for name, seconds in times.items():
        best = min(seconds)
        overhead = "" if name.startswith("native") else f"{100.0 * (best / native - 1.0):+8.1f}%"
        print(f"  {name:24} {1e3 * best:11.3f} {1e3 * statistics.median(seconds):10.3f} "
              f"{bars / best / 1e6:9.2f} {overhead:>9}")

if __name__ == "__main__":
    main()
