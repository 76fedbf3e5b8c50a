"""rarere.Engine's calls: a failed call changes nothing, Series in are taken
as engine() takes them, and copies and pickles carry the whole state."""

import copy
import pickle
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_same_bits, random_walk


def snapshot(e):
    """Everything an Engine shows: its bars, series, index and resume point."""
    series = {name: e.series(name).copy() for name in rarere.ENGINE_SERIES}
    prices = [p.copy() for p in e._state.prices()]
    return len(e), e.resumed_from, prices, series, None if e.index is None else list(e.index)


def assert_same_state(a, b):
    assert a[:2] == b[:2]
    for x, y in zip(a[2], b[2]):
        assert_same_bits(x, y)
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(a[3][name], b[3][name])
    assert a[4] == b[4]


def assert_as_engine(e, high, low, close):
    whole = rarere.engine(high, low, close)
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(e.series(name), whole[name])


# Longer than a 2,000-bar store and its room (the room doubles small stores),
# so that a call running to the end must grow the store.
WALK = random_walk(5000, seed=7)


def fed(n=2000):
    e = rarere.Engine()
    e.run(*(a[:n] for a in WALK))
    return e


# Calls that fail: each must leave the Engine as it was.
FAILING = [
    ("append NaN", lambda e: e.append([1.0], [np.nan], [1.0]), ValueError),
    ("append of other lengths", lambda e: e.append([1.0, 2.0], [1.0], [1.0]), ValueError),
    ("append strings", lambda e: e.append(["a"], ["b"], ["c"]), TypeError),
    ("run NaN", lambda e: e.run(*(np.where(np.arange(len(a)) == 2500, np.nan, a) for a in WALK)), ValueError),
    ("add NaN", lambda e: e.add(10.0, 9.0, float("nan")), ValueError),
    ("add a string", lambda e: e.add(10.0, "9", 9.5), TypeError),
    ("add a bool", lambda e: e.add(10.0, 9.0, True), TypeError),
    ("update NaN", lambda e: e.update(np.nan, 9.0, 9.5), ValueError),
    ("remove too many", lambda e: e.remove(2001), IndexError),
    ("remove 0", lambda e: e.remove(0), IndexError),
    ("append Series to arrays", lambda e: e.append(*(pd.Series(a[:3]) for a in WALK)), TypeError),
]


@pytest.mark.parametrize("name, call, error", FAILING, ids=[f[0] for f in FAILING])
def test_a_refused_call_changes_nothing(name, call, error):
    e = fed()
    before = snapshot(e)
    with pytest.raises(error):
        call(e)
    assert_same_state(snapshot(e), before)


def test_a_warning_made_an_error_changes_nothing():
    e = fed()
    before = snapshot(e)
    with warnings.catch_warnings():
        warnings.simplefilter("error", rarere.BarWarning)
        with pytest.raises(rarere.BarWarning, match="high below the low"):
            e.add(9.0, 10.0, 9.5)
        with pytest.raises(rarere.BarWarning, match="position 2000"):
            e.append([9.0], [10.0], [9.5])
    assert_same_state(snapshot(e), before)


GROWING = [
    ("run", lambda e: e.run(*WALK)),
    ("append", lambda e: e.append(*(a[2000:] for a in WALK))),
    ("add", lambda e: [e.add(*(float(a[k]) for a in WALK)) for k in range(2000, 5000)]),
]


@pytest.mark.parametrize("stage", [1, 2], ids=["bars", "store"])
@pytest.mark.parametrize("name, call", GROWING, ids=[g[0] for g in GROWING])
def test_an_injected_memory_failure_changes_nothing(stage, name, call):
    """Stage 1 fails the bars' room, stage 2 a larger store; the calls that
    follow still give engine()'s bits."""
    e = fed()
    if name == "add":
        # Fill the store's room first, so that the failing add must grow it.
        while True:
            before = snapshot(e)
            rarere._rarere._inject_stream_failure(stage)
            try:
                e.add(*(float(a[len(e)]) for a in WALK))
            except MemoryError:
                break
            rarere._rarere._inject_stream_failure(0)
            if stage == 1:
                break
        if stage == 1 and len(e) > 2000:
            pytest.skip("the bars had room: no allocation to fail")
    else:
        before = snapshot(e)
        rarere._rarere._inject_stream_failure(stage)
        with pytest.raises(MemoryError):
            call(e)
    rarere._rarere._inject_stream_failure(0)
    assert_same_state(snapshot(e), before)
    count = len(e)
    e.append(*(a[count:] for a in WALK))
    assert_as_engine(e, *WALK)


UNDER_LIMIT = r"""
import resource, numpy as np, rarere
n = 1_000_000
rng = np.random.default_rng(3)
close = (100 + np.cumsum(rng.normal(0, 0.1, 3 * n))).astype(np.float32)
high, low = close + np.float32(1), close - np.float32(1)
e = rarere.Engine()
e.run(high[:n], low[:n], close[:n])
uhs = e.series("UPP").copy()
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (150 << 20), hard))
for attempt in range(2):
    try:
        e.append(high[n:], low[n:], close[n:])
        raise SystemExit("append of 2,000,000 bars did not fail")
    except MemoryError:
        pass
    assert len(e) == n, len(e)
    assert (e.series("UPP").view(np.uint32) == uhs.view(np.uint32)).all()
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
e.append(high[n:], low[n:], close[n:])
whole = rarere.engine(high, low, close)
assert all((e.series(k).view(np.uint32) == whole[k].view(np.uint32)).all() for k in rarere.ENGINE_SERIES)
print("ok")
"""


def test_memory_running_out_changes_nothing():
    done = subprocess.run([sys.executable, "-c", UNDER_LIMIT], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stdout + done.stderr


# Series in: the rules of engine().

def series_of(n, index):
    return [pd.Series(a[:n], index=index) for a in WALK]


@pytest.mark.parametrize(
    "index",
    [pd.date_range("2001-01-01", periods=500, freq="D")[::-1], pd.period_range("2001-01", periods=500, freq="M")[::-1]],
    ids=["DatetimeIndex", "PeriodIndex"],
)
def test_run_on_newest_first_series_is_engine(index):
    high, low, close = series_of(500, index)
    e = rarere.Engine()
    got = e.run(high, low, close)
    expected = rarere.engine(high, low, close)
    pd.testing.assert_frame_equal(got, expected)
    oldest_first = rarere.engine(*(np.ascontiguousarray(a[:500][::-1]) for a in WALK))
    assert_same_bits(got["UPP"].to_numpy()[::-1], oldest_first["UPP"])
    assert list(e.index) == list(index[::-1])


def test_run_refuses_what_engine_refuses():
    index = pd.date_range("2001-01-01", periods=50, freq="D")
    shuffled = index[np.r_[1, 0, 2:50]]
    e = rarere.Engine()
    with pytest.raises(ValueError, match="out of time order"):
        e.run(*series_of(50, shuffled))
    high, low, close = series_of(50, index)
    with pytest.raises(ValueError, match="share one index"):
        e.run(high, low, close.set_axis(index + pd.Timedelta("1D")))
    assert len(e) == 0


def test_run_warns_as_engine():
    high, low, close = (a[:100].copy() for a in WALK)
    close[40] = high[40] + 1
    with pytest.warns(rarere.BarWarning, match="close outside high to low, kept as they are; at position 40"):
        rarere.Engine().run(high, low, close)


def test_append_must_continue_the_index():
    index = pd.date_range("2001-01-01", periods=300, freq="D")
    high, low, close = series_of(300, index)
    e = rarere.Engine()
    e.run(high[:200], low[:200], close[:200])
    with pytest.raises(ValueError, match="does not come after"):
        e.append(high[150:250], low[150:250], close[150:250])
    got = e.append(high[200:][::-1], low[200:][::-1], close[200:][::-1])  # newest first: taken oldest first
    pd.testing.assert_frame_equal(got, rarere.engine(high, low, close))
    bar = e.add(100.0, 99.0, 99.5, at=index[-1] + pd.Timedelta("1D"))
    assert list(bar.index) == [index[-1] + pd.Timedelta("1D")]
    with pytest.raises(TypeError, match="needs the new bar's label"):
        e.add(100.0, 99.0, 99.5)
    with pytest.raises(ValueError, match="does not come after"):
        e.add(100.0, 99.0, 99.5, at=index[0])


def test_an_engine_fed_newest_first_gives_rows_newest_first():
    index = pd.date_range("2001-01-01", periods=300, freq="D")[::-1]
    high, low, close = series_of(300, index)
    e = rarere.Engine()
    e.run(high[100:], low[100:], close[100:])  # the oldest 200 bars, newest first
    got = e.append(high[:100], low[:100], close[:100])
    pd.testing.assert_frame_equal(got, rarere.engine(high, low, close))


# Copies and pickles.

def stepped(e):
    """A few steps of every kind, their results as bits."""
    out = [e.add(101.0, 99.0, 100.0), e.update(102.0, 98.5, 101.5), e.remove(3), e.add(100.5, 99.5, 100.0)]
    out.append(e.run(*(a[:2500] for a in WALK))["UPP"])
    return [np.asarray(o, dtype=np.float32).view(np.uint32) for o in out]


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy, lambda e: pickle.loads(pickle.dumps(e))],
                         ids=["copy", "deepcopy", "pickle"])
def test_a_copy_has_its_own_state_and_goes_on_as_the_original(how):
    e = fed()
    e.add(100.0, 99.0, 99.5)
    twin = how(e)
    assert_same_state(snapshot(twin), snapshot(e))
    twin.append(*(a[2001:2100] for a in WALK))
    assert len(e) == 2001 and len(twin) == 2100
    e.append(*(a[2001:2100] for a in WALK))
    for a, b in zip(stepped(e), stepped(twin)):
        assert (a == b).all()
    assert_same_state(snapshot(twin), snapshot(e))


def test_a_pickled_engine_of_series_keeps_its_index():
    index = pd.date_range("2001-01-01", periods=300, freq="D")
    e = rarere.Engine()
    e.run(*series_of(300, index))
    e.add(100.0, 99.0, 99.5, at=index[-1] + pd.Timedelta("1D"))
    twin = pickle.loads(pickle.dumps(e))
    assert list(twin.index) == list(e.index)
    assert twin.resumed_from == e.resumed_from
    pd.testing.assert_frame_equal(twin.remove(), e.remove())


def resume_in_worker(blob):
    """In another process: the unpickled Engine's next steps, as bits."""
    e = pickle.loads(blob)
    return e.resumed_from, stepped(e)


def test_an_engine_resumes_bit_exactly_in_another_process():
    e = fed()
    e.add(100.0, 99.0, 99.5)
    blob = pickle.dumps(e)
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        Client = None
    if Client is not None:
        with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            resumed, there = client.submit(resume_in_worker, blob).result()
    else:  # pragma: no cover - Debian's python3-distributed is installed by scripts/setup.sh
        import multiprocessing

        with multiprocessing.get_context("spawn").Pool(1) as pool:
            resumed, there = pool.apply(resume_in_worker, (blob,))
    assert resumed == e.resumed_from
    for a, b in zip(there, stepped(e)):
        assert (a == b).all()


def test_an_interrupt_between_stages_changes_nothing(monkeypatch):
    """KeyboardInterrupt where a call checks its bars (before the pass): the
    Engine is as before, and the next calls give engine()'s bits."""
    e = fed()
    before = snapshot(e)

    def interrupt(*args):
        raise KeyboardInterrupt

    rarere._rarere._set_stream_types(rarere.Bar, interrupt)
    try:
        with pytest.raises(KeyboardInterrupt):
            e.add(9.0, 10.0, 9.5)  # a suspect bar goes to the check
    finally:
        rarere._rarere._set_stream_types(rarere.Bar, rarere._engine._check_one)
    with warnings.catch_warnings():
        warnings.simplefilter("always")
        monkeypatch.setattr(warnings, "showwarning", interrupt)
        with pytest.raises(KeyboardInterrupt):
            e.append([9.0], [10.0], [9.5])
    assert_same_state(snapshot(e), before)
    e.append(*(a[2000:] for a in WALK))
    assert_as_engine(e, *WALK)


def test_the_index_record_and_the_bars_stay_together():
    """A bar without a label cannot reach an Engine fed Series (another
    thread's call of arrays would meet the C++ check), and arrays after an
    empty run on Series make an Engine of arrays."""
    index = pd.date_range("2001-01-01", periods=50, freq="D")
    e = rarere.Engine()
    e.run(*series_of(50, index))
    with pytest.raises(TypeError, match="holds bars given as Series"):
        e._state.add(100.0, 99.0, 99.5)
    with pytest.raises(TypeError, match="holds bars given as Series"):
        e._state.remove(1)
    assert len(e) == 50 and len(e.index) == 50
    empty = rarere.Engine()
    empty.run(*series_of(0, index[:0]))
    assert isinstance(empty.append(*(a[:20] for a in WALK)), dict) and empty.index is None


def test_a_record_that_cannot_be_made_takes_the_step_back():
    """add and update make the bar's record after the step: when that fails
    (a failure injected there), the step is undone."""
    e = fed()
    e.add(100.0, 99.0, 99.5)
    before = snapshot(e)
    for call in (lambda: e.add(101.0, 99.0, 100.0), lambda: e.update(101.0, 99.0, 100.0)):
        rarere._rarere._inject_stream_failure(3)
        with pytest.raises(MemoryError):
            call()
        assert_same_state(snapshot(e), before)
    rarere._rarere._inject_stream_failure(0)
    with pytest.raises(TypeError, match="must be a tuple type"):
        rarere._rarere._set_stream_types(int, rarere._engine._check_one)


def test_a_damaged_image_is_not_taken_the_bars_run_afresh():
    e = fed()
    version, prices, image, meta = e.__getstate__()
    damaged = bytearray(image)
    damaged[len(damaged) // 2] ^= 1
    twin = rarere.Engine.__new__(rarere.Engine)
    twin.__setstate__((version, prices, bytes(damaged), meta))
    assert twin.resumed_from == -1  # a whole pass, not the image
    assert_as_engine(twin, *(a[:2000] for a in WALK))
    assert twin._state.restore(*prices, image, meta)  # the image itself is taken
