"""Many securities: the plain loop over rarere.engine, engine_many on C++
threads, and a Dask cluster of worker processes, in one run.

    python3 python/bench/many_bench.py [--securities 2000] [--bars 5000] [--rounds 5] [--no-dask]

Every security is a random walk of --bars bars (float32). Each row's time
is the fastest of --rounds rounds of the whole batch, results included:
  loop            [rarere.engine(h, l, c) for each security]
  engine_many     rarere.engine_many(securities, jobs=J)
  Dask, shipped   2 worker processes, 1 thread each: the arrays pickled to
                  the workers in 2 batches, engine_many there, results back
  Dask, scattered the same with the arrays sent to the workers beforehand
                  (client.scatter): the results still come back
  Dask, in worker 2 worker processes, each holding its half of the
                  securities already (made there before the rounds, as data
                  a worker loads itself), engine_many there, the results kept
                  in the worker: only the last UPP values come back
The speed-up is the loop's time over the row's.
"""

import argparse
import os
import time

import numpy as np

import rarere
from engine_bench import cpu_model, random_walk


def walks(seeds, bars):
    return [tuple(a.astype(np.float32) for a in random_walk(bars, seed=seed)) for seed in seeds]


def many_in_worker(securities):
    return rarere.engine_many(securities, jobs=1)


def made_in_worker(seeds, bars):
    """The securities of these seeds, made in the worker once and kept there."""
    import distributed

    worker = distributed.get_worker()
    key = (tuple(seeds), bars)
    held = getattr(worker, "rarere_bench_data", {})
    if key not in held:
        held[key] = walks(seeds, bars)
        worker.rarere_bench_data = held
    return [lines["UPP"][-1] for lines in rarere.engine_many(held[key], jobs=1)]


def fastest(run, rounds):
    best = float("inf")
    for _ in range(rounds):
        begin = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - begin)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--securities", type=int, default=2000)
    parser.add_argument("--bars", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-dask", action="store_true")
    options = parser.parse_args()
    seeds = list(range(options.securities))
    securities = walks(seeds, options.bars)
    rows = [("loop", lambda: [rarere.engine(*s) for s in securities])]
    for jobs in (1, 2, 4, 8):
        rows.append((f"engine_many, jobs={jobs}", lambda jobs=jobs: rarere.engine_many(securities, jobs=jobs)))
    cluster = client = None
    if not options.no_dask:
        import distributed

        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=50)
        client = distributed.Client(cluster)
        halves = [securities[: len(securities) // 2], securities[len(securities) // 2:]]
        seed_halves = [seeds[: len(seeds) // 2], seeds[len(seeds) // 2:]]
        client.gather(client.map(made_in_worker, seed_halves, bars=options.bars, pure=False))  # data made there
        scattered = [client.scatter(half, hash=False) for half in halves]
        rows.append(("Dask 2 procs, shipped", lambda: client.gather(client.map(many_in_worker, halves, pure=False))))
        rows.append(("Dask 2 procs, scattered",
                     lambda: client.gather(client.map(many_in_worker, scattered, pure=False))))
        rows.append(("Dask 2 procs, in worker",
                     lambda: client.gather(client.map(made_in_worker, seed_halves, bars=options.bars, pure=False))))
    cores = len(os.sched_getaffinity(0))
    print(f"{cpu_model()}, {os.cpu_count()} cores ({cores} usable); {options.securities:,} securities of "
          f"{options.bars:,} bars, fastest of {options.rounds} rounds")
    loop = None
    print(f'{"":26} {"seconds":>8} {"speed-up":>9}')
    for name, run in rows:
        seconds = fastest(run, options.rounds)
        loop = loop or seconds
        print(f"{name:26} {seconds:8.3f} {loop / seconds:8.2f}x")
    if client is not None:
        client.close()
        cluster.close()


if __name__ == "__main__":
    main()
