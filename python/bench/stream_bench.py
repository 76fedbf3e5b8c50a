"""rarere.Engine bar by bar: add, update and remove per call, against run()
after a tick and a whole rarere.engine(), at each --bars count (default
1,000, 100,000 and 10,000,000).

For each count an Engine runs a random walk of that many bars, then each
round times --calls calls of one kind in a loop and divides: add (a new bar
each call), update (the last bar ticked each call), remove (one bar each
call, after as many adds), and the whole-result doors: run() with the last
bar ticked, and engine() on all bars (fewer calls at large counts). The
fastest round counts, since other work on the machine only slows a round.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/stream_bench.py [--bars N ...] [--calls C] [--rounds R]
"""

import argparse
import time

import numpy as np

import rarere
from engine_bench import cpu_model, random_walk


def walk(count, seed=36):
    return [a.astype(np.float32) for a in random_walk(count, seed)]


def per_call(rounds, calls, body):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        body(calls)
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def measure(count, calls, rounds):
    high, low, close = walk(count)
    e = rarere.Engine()
    e.run(high, low, close)
    h, l, c = float(high[-1]), float(low[-1]), float(close[-1])
    ticks = [l + (h - l) * k / 7 for k in range(8)]  # closes within the bar: no BarWarning

    def add(n):
        for _ in range(n):
            e.add(h, l, c)

    def update(n):
        for k in range(n):
            e.update(h, l, ticks[k & 7])

    def remove(n):
        for _ in range(n):
            e.remove()

    out = {"add": per_call(rounds, calls, add)}
    out["update"] = per_call(rounds, calls, update)
    for _ in range(rounds):
        add(calls)
    out["remove"] = per_call(rounds, calls, remove)
    e.run(high, low, close)
    ticked = close.copy()
    whole_calls = max(1, min(calls, 2_000_000 // count))

    def run_tick(n):
        for k in range(n):
            ticked[-1] = np.float32(ticks[k & 7])
            e.run(high, low, ticked)

    out["run after a tick"] = per_call(rounds, whole_calls, run_tick)
    out["engine()"] = per_call(rounds, whole_calls, lambda n: [rarere.engine(high, low, close) for _ in range(n)])
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bars", type=int, nargs="+", default=[1_000, 100_000, 10_000_000])
    parser.add_argument("--calls", type=int, default=20_000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    print(f"{cpu_model()}, rarere {rarere.__version__}, fastest of {args.rounds} rounds of {args.calls} calls")
    rows = {count: measure(count, args.calls, args.rounds) for count in args.bars}
    kinds = list(next(iter(rows.values())))
    print("| per call | " + " | ".join(f"{count:,} bars" for count in rows) + " |")
    print("|---|" + "---|" * len(rows))
    for kind in kinds:
        cells = []
        for count in rows:
            t = rows[count][kind]
            cells.append(f"{t * 1e6:.2f} µs" if t < 1e-3 else f"{t * 1e3:.2f} ms")
        print(f"| {kind} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
