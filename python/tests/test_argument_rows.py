"""The package's range for each n is the module's: the least count comes
from the export's argument row, which the module refuses by, and the
docstring states the same range."""

import numpy as np
import pytest

import rarere
from rarere import _rarere

FIVE = np.array([1.0, 2.0, 3.0, 4.0, 5.0], dtype=np.float32)
LIMIT = 1 << 24

# function, export, the package's call with n, the extension's own call with n
WRITERS = [
    (rarere.forecast, "FORCAST", lambda n: rarere.forecast(FIVE, n), lambda n: _rarere.forecast(FIVE, n, 0)),
    (rarere.ma_close, "MYMACLOSE", lambda n: rarere.ma_close(FIVE, n), lambda n: _rarere.ma_close(FIVE, n)),
    (rarere.ma_var, "MYMAVAR", lambda n: rarere.ma_var(FIVE, n), lambda n: _rarere.ma_var(FIVE, n, 0)),
]
LOOKBACKS = [(rarere.ma_close_lookback, "MYMACLOSE_CALC_PREV"), (rarere.ma_var_lookback, "MYMAVAR_CALC_PREV")]


def least(export):
    return max(next(row[3] for row in _rarere.EXPORT_ARGUMENTS[export] if row[1] == "N"), -LIMIT)


@pytest.mark.parametrize("function, export, call, module", WRITERS, ids=[w[1] for w in WRITERS])
def test_the_package_refuses_where_the_module_does(function, export, call, module):
    n = least(export)
    assert call(n).shape == (5,) and module(n).shape == (5,)
    with pytest.raises(ValueError, match=rf"n must be in {n} \.\.\. {LIMIT}, got {n - 1}"):
        call(n - 1)
    with pytest.raises(ValueError, match=f"{export} refused"):
        module(n - 1)
    assert f"from {n} to {LIMIT}" in " ".join(function.__doc__.split())


@pytest.mark.parametrize("function, export", LOOKBACKS, ids=[l[1] for l in LOOKBACKS])
def test_a_look_back_answers_every_count_in_float_range(function, export):
    assert least(export) == -LIMIT
    assert function(-LIMIT) == -LIMIT - 1
    assert f"from {-LIMIT} to {LIMIT}" in " ".join(function.__doc__.split())
