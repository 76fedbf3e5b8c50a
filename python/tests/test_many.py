"""engine_many on C++ threads and a Dask cluster of worker processes: each
gives the bits of the plain loop over engine and engine_frame."""

import contextlib
import functools
import warnings

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_same_bits, random_walk

WALKS = {f"S{seed}": random_walk(count, seed=seed) for seed, count in enumerate([5000, 70001, 3, 0, 2049, 900])}


def frame_of(walk, start="2001-01-01"):
    high, low, close = walk
    index = pd.date_range(start, periods=len(close), freq="h", name="date")
    return pd.DataFrame({"High": high, "Low": low, "Close": close.astype(np.float64)}, index=index)


def assert_same_lines(got, expected):
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(np.asarray(got[name]), np.asarray(expected[name]))


@pytest.mark.parametrize("jobs", [None, 1, 2, 8])
def test_engine_many_gives_the_loops_bits(jobs):
    loop = {key: rarere.engine(*walk) for key, walk in WALKS.items()}
    many = rarere.engine_many(WALKS, jobs=jobs)
    assert list(many) == list(WALKS)
    for key in WALKS:
        assert_same_lines(many[key], loop[key])
    as_list = rarere.engine_many(list(WALKS.values()), jobs=jobs)
    for got, key in zip(as_list, WALKS):
        assert_same_lines(got, loop[key])


@pytest.mark.parametrize("jobs", [1, 3])
def test_batches_side_by_side_give_the_loops_bits(jobs):
    """Batches of securities run side by side in the engine's lanes: lengths
    around the lanes' tiles, float64 beside float32, rows left out, a price
    that is not finite, and more securities than one batch holds."""
    lengths = [0, 1, 65, 66, 127, 128, 300, 319, 320, 1000, 2047, 2048, 5000] * 6
    securities = []
    for seed, count in enumerate(lengths):
        high, low, close = random_walk(count, seed=100 + seed)
        if seed % 5 == 1:
            high, low, close = (a.astype(np.float64) for a in (high, low, close))
        if seed % 7 == 2 and count > 200:
            for a in (high, low, close):
                a[150] = np.nan  # a row left out
        if seed % 11 == 3 and count > 400:
            close[380] = np.inf
        securities.append((high, low, close))
    with pytest.warns(Warning) if any(np.isinf(s[2]).any() for s in securities) else contextlib.nullcontext():
        many = rarere.engine_many(securities, jobs=jobs)
    for security, got in zip(securities, many):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            expected = rarere.engine(*security)
        assert_same_lines(got, expected)


def test_arrays_the_extension_refuses_as_they_are_are_converted():
    high, low, close = WALKS["S0"]
    mixed = [(high.astype(np.float64), low, close[::-1].copy()[::-1]), (np.ceil(high).astype(np.int64), low, close)]
    many = rarere.engine_many(mixed, jobs=2)
    for got, security in zip(many, mixed):
        assert_same_lines(got, rarere.engine(*security))


def test_frames_give_frames_on_their_index_in_their_order():
    frames = {key: frame_of(walk) for key, walk in WALKS.items()}
    frames["S1"] = frames["S1"].iloc[::-1]
    many = rarere.engine_many(frames, jobs=3)
    for key, frame in frames.items():
        expected = rarere.engine_frame(frame)
        assert many[key].index.equals(frame.index)
        assert_same_lines(many[key], expected)


def test_errors_and_warnings_name_the_security():
    walks = dict(WALKS)
    high, low, close = (a.copy() for a in walks["S0"])
    low[10] = high[10] + 1
    walks["S0"] = (high, low, close)
    with pytest.warns(rarere.BarWarning, match=r"^security 'S0': 1 bar with the high below the low"):
        rarere.engine_many(walks)
    close = close.copy()
    close[7] = np.nan
    walks["S0"] = (high, low, close)
    with pytest.raises(ValueError, match=r"^security 'S0': close is missing at position 7"):
        rarere.engine_many(walks)
    with pytest.raises(TypeError, match=r"security 'x' must be a DataFrame or a \(high, low, close\) tuple, got int"):
        rarere.engine_many({"x": 3})
    with pytest.raises(ValueError, match=r"jobs must be in 1 \.\.\. 4096, got 0"):
        rarere.engine_many(WALKS, jobs=0)


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_dask_recipe_on_worker_processes(tmp_path):
    """The recipe of docs/python.md: each worker reads its files and runs
    them; and a long Dask frame grouped by symbol."""
    pytest.importorskip("dask.dataframe")
    distributed = pytest.importorskip("distributed")
    frames = {key: frame_of(walk) for key, walk in WALKS.items() if len(walk[0]) > 2}
    paths = []
    for key, frame in frames.items():
        paths.append(tmp_path / f"{key}.csv")
        frame.to_csv(paths[-1], float_format="%.9g")
    loaded = {key: pd.read_csv(path, index_col="date", parse_dates=["date"]) for key, path in zip(frames, paths)}
    import dask.dataframe as dd

    long = pd.concat([frame.assign(symbol=key) for key, frame in loaded.items()])
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as cluster, distributed.Client(cluster) as client:
        read = client.map(pd.read_csv, [str(p) for p in paths], index_col="date", parse_dates=["date"])
        lines = client.gather(client.map(rarere.engine_frame, read))
        per_symbol = functools.partial(rarere.engine_frame, by="symbol")
        grouped = dd.from_pandas(long, npartitions=2).groupby("symbol").apply(per_symbol, meta=per_symbol(long.iloc[:0]))
        by_symbol = grouped.compute()
    for (key, frame), got in zip(loaded.items(), lines):
        assert_same_lines(got, rarere.engine_frame(frame))
    assert len(by_symbol) == len(long)
    for key, frame in loaded.items():
        rows = by_symbol[by_symbol["symbol"] == key].sort_index(kind="stable")
        assert_same_lines(rows, rarere.engine_frame(frame))


KEEP_ONE = r"""
import gc, warnings, numpy as np, rarere
warnings.simplefilter("ignore")
def resident():
    return int(open("/proc/self/statm").read().split()[1]) * 4096
rng = np.random.default_rng(1)
books = [tuple(a.astype(np.float32) for a in (c + 1, c - 1, c))
         for c in (100 + np.cumsum(rng.normal(0, 0.1, (500, 5000)), axis=1))]
base = resident()
lines = rarere.engine_many(books, jobs=2)
kept = lines[7]["UPP"]
del lines
gc.collect()
print((resident() - base) >> 20)
"""


def test_a_kept_result_holds_its_own_memory_only():
    """500 securities' series are 110 MB; one kept must not keep them all."""
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", KEEP_ONE], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) < 20, f"{done.stdout.strip()} MiB held"
