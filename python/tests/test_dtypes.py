"""Arrays whose dtype is float32 or float64 by value, not the very dtype
object numpy hands out: unpickled arrays, a byte order spelt '=', arrays
made in another process. Each is taken like the array it equals."""

import pickle
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pandas as pd
import pytest

import rarere
from conftest import assert_same_bits, random_walk

HIGH, LOW, CLOSE = random_walk(3000, seed=11)


def round_trip(array):
    return pickle.loads(pickle.dumps(array))


def native_order(array):
    return array.astype(array.dtype.newbyteorder("="))


def through_pandas(array):
    return pd.read_pickle(_pickled(pd.Series(array))).to_numpy()


def _pickled(series):
    import io

    buffer = io.BytesIO()
    series.to_pickle(buffer, compression=None)
    buffer.seek(0)
    return buffer


@pytest.mark.parametrize("make", [round_trip, native_order, through_pandas])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_an_equal_dtype_is_taken_as_the_same(make, dtype):
    high, low, close = (make(a.astype(dtype)) for a in (HIGH, LOW, CLOSE))
    expected = rarere.engine(HIGH, LOW, CLOSE)
    got = rarere.engine(high, low, close)
    for name in rarere.ENGINE_SERIES:
        assert_same_bits(got[name], expected[name])
    assert_same_bits(rarere.ma_close(close, 20), rarere.ma_close(CLOSE, 20))
    assert_same_bits(rarere._rarere.ma_close(close, 20), rarere.ma_close(CLOSE, 20))


def test_a_foreign_byte_order_is_converted():
    swapped = CLOSE.astype(CLOSE.dtype.newbyteorder(">"))
    assert_same_bits(rarere.ma_close(swapped, 20), rarere.ma_close(CLOSE, 20))
    with pytest.raises(TypeError, match="native byte order"):
        rarere._rarere.ma_close(swapped, 20)


def engine_in_a_worker(prices):
    return rarere.engine(*prices)["UPP"], rarere.ma_close(prices[2], 20)


def test_arrays_sent_to_worker_processes_and_back():
    with ProcessPoolExecutor(max_workers=2) as pool:
        upp, average = pool.submit(engine_in_a_worker, (HIGH, LOW, CLOSE.astype(np.float64))).result()
    assert_same_bits(upp, rarere.engine(HIGH, LOW, CLOSE)["UPP"])
    assert_same_bits(average, rarere.ma_close(CLOSE, 20))
    # The worker's float32 results come back pickled: they are taken again.
    assert_same_bits(rarere.ma_close(average[19:], 3), rarere.ma_close(np.array(average[19:]), 3))
