"""Shared fixtures: the native reference program, the sample bars, random walks.

The reference (rarere_reference, built beside the package) calls the exports
as the chart program does, the engine through FORZQ2 and the accessors on the
module-wide store, and returns their results as raw float32 bits.
"""

import csv
import os
import pathlib
import subprocess

import numpy as np
import pytest

import rarere

_BUILD = pathlib.Path(rarere.__file__).resolve().parent.parent
_SOURCE = pathlib.Path(__file__).resolve().parents[2]


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def assert_same_bits(actual, expected):
    assert np.asarray(actual).dtype == np.asarray(expected).dtype == np.float32
    assert (bits(actual) == bits(expected)).all()


def assert_bits_from(actual, expected, first):
    """actual is NaN before first and equals expected bit for bit from first on."""
    actual = np.asarray(actual)
    assert actual.dtype == np.float32
    assert len(actual) == len(expected)
    head = min(first, len(actual))
    assert np.isnan(actual[:head]).all(), f"not NaN before index {first}"
    mismatch = np.flatnonzero(bits(actual[head:]) != bits(expected[head:]))
    assert mismatch.size == 0, f"first different bits at index {head + mismatch[0]}"


class Reference:
    def __init__(self, program, work):
        self.program = program
        self.work = work

    def _run(self, args, inputs):
        path_in = self.work / "in.f32"
        path_out = self.work / "out.bin"
        np.concatenate([np.asarray(a, dtype=np.float32) for a in inputs]).tofile(path_in)
        done = subprocess.run([self.program, *map(str, args), path_in, path_out], check=True,
                              capture_output=True, text=True)
        return np.fromfile(path_out, dtype=np.uint8), done.stdout.split()

    @staticmethod
    def _results(raw, count):
        """(return value, float32 buffer) per result in the output."""
        record = 4 + 4 * count
        assert len(raw) % record == 0
        out = []
        for offset in range(0, len(raw), record):
            returned = int(raw[offset:offset + 4].view(np.int32)[0])
            out.append((returned, raw[offset + 4:offset + record].view(np.float32)))
        return out

    def engine(self, high, low, close):
        """{name: (accessor's return value, buffer)} after FORZQ2 on the bars."""
        raw, names = self._run(["engine"], [high, low, close])
        return dict(zip(names, self._results(raw, len(close))))

    def indicator(self, export, values, n, start=None):
        """(return value, buffer) of FORCAST, MYMACLOSE or MYMAVAR."""
        args = [export, n] + ([] if start is None else [start])
        raw, _ = self._run(args, [values])
        (result,) = self._results(raw, len(values))
        return result

    def lookback(self, export, n):
        done = subprocess.run([self.program, export, str(n)], check=True, capture_output=True, text=True)
        return int(done.stdout)


@pytest.fixture(scope="session")
def reference(tmp_path_factory):
    program = os.environ.get("RARERE_REFERENCE", str(_BUILD / "rarere_reference"))
    assert os.access(program, os.X_OK), f"no reference program at {program}"
    return Reference(program, tmp_path_factory.mktemp("reference"))


def read_sample():
    """The sample bars as float32 high, low, close, oldest first."""
    path = os.environ.get("RARERE_SAMPLE_CSV", str(_SOURCE / "data" / "goog-daily.csv"))
    with open(path, newline="") as file:
        rows = list(csv.DictReader(file))
    rows.sort(key=lambda row: row["date"])
    return tuple(np.array([float(row[key]) for row in rows], dtype=np.float32) for key in ("high", "low", "close"))


@pytest.fixture(scope="session")
def sample():
    return read_sample()


def random_walk(count, seed=1):
    """Bars of a random walk around 100 as float32 high, low, close."""
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, count)))
    high = close * (1.0 + np.abs(rng.normal(0.0, 0.006, count)))
    low = close * (1.0 - np.abs(rng.normal(0.0, 0.006, count)))
    return tuple(a.astype(np.float32) for a in (high, low, close))
