"""Arguments that the package refuses, each with the argument and its range named."""

import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import rarere

FIVE = [1.0, 2.0, 3.0, 4.0, 5.0]
GRID = [[1.0, 2.0], [3.0, 4.0]]

VALUE_ERRORS = [
    (lambda: rarere.engine(FIVE, FIVE, FIVE[:4]), r"high, low and close must have the same length, got 5, 5 and 4"),
    (lambda: rarere.engine(GRID, GRID, GRID), r"high must be one-dimensional, got 2 dimensions"),
    (lambda: rarere.engine(FIVE, 3.0, FIVE), r"low must be one-dimensional, got 0 dimensions"),
    (lambda: rarere.forecast(GRID, 2), r"series must be one-dimensional"),
    (lambda: rarere.forecast(FIVE, 1), r"n must be in 2 \.\.\. 16777216, got 1"),
    (lambda: rarere.forecast(FIVE, 0), r"n must be in 2 \.\.\. 16777216, got 0"),
    (lambda: rarere.forecast(FIVE, -4), r"n must be in 2 \.\.\. 16777216, got -4"),
    (lambda: rarere.forecast(FIVE, 2**24 + 1), r"n must be in 2 \.\.\. 16777216, got 16777217"),
    (lambda: rarere.forecast(FIVE, 3.7), r"n must be a whole number, got 3\.7"),
    (lambda: rarere.forecast(FIVE, float("nan")), r"n must be a whole number, got nan"),
    (lambda: rarere.forecast(FIVE, 3, start=-1), r"start must be in 0 \.\.\. 4, got -1 \(an index into the 5 elements\)"),
    (lambda: rarere.forecast(FIVE, 3, start=5), r"start must be in 0 \.\.\. 4, got 5"),
    (lambda: rarere.forecast([], 3, start=1), r"start must be in 0 \.\.\. 0, got 1"),
    (lambda: rarere.forecast(FIVE, 3, start=1.5), r"start must be a whole number, got 1\.5"),
    (lambda: rarere.engine_frame(pd.DataFrame({"high": FIVE, "low": FIVE})), r"frame has no close column"),
    (lambda: rarere.ma_close(FIVE, 0), r"n must be in 1 \.\.\. 16777216, got 0"),
    (lambda: rarere.ma_close(FIVE, -2), r"n must be in 1 \.\.\. 16777216, got -2"),
    (lambda: rarere.ma_close(FIVE, 3.9), r"n must be a whole number, got 3\.9"),
    (lambda: rarere.ma_close(GRID, 2), r"close must be one-dimensional"),
    (lambda: rarere.ma_var(FIVE, 0), r"n must be in 1 \.\.\. 16777216, got 0"),
    (lambda: rarere.ma_var(FIVE, 2, start=-3), r"start must be in 0 \.\.\. 4, got -3"),
    (lambda: rarere.ma_var(FIVE, 2, start=7), r"start must be in 0 \.\.\. 4, got 7"),
    (lambda: rarere.ma_close_lookback(2**24 + 1), r"n must be in -16777216 \.\.\. 16777216"),
    (lambda: rarere.ma_var_lookback(0.5), r"n must be a whole number, got 0\.5"),
]


@pytest.mark.parametrize("call,message", VALUE_ERRORS)
def test_value_errors_name_the_argument_and_its_range(call, message):
    with pytest.raises(ValueError, match=message):
        call()


TYPE_ERRORS = [
    (lambda: rarere.engine(None, FIVE, FIVE), r"^high must be an array or Series, got None$"),
    (lambda: rarere.ma_close({"a": 1.0}, 2), r"^close must be an array or Series, got dict$"),
    (lambda: rarere.engine(["a", "b"], FIVE[:2], FIVE[:2]), r"high must hold numbers"),
    (lambda: rarere.ma_close([1.0, None], 1), r"close must hold numbers"),
    (lambda: rarere.forecast(FIVE, "3"), r"n must be an integer, got str"),
    (lambda: rarere.ma_close(FIVE, True), r"n must be an integer, got a bool"),
]


@pytest.mark.parametrize("call,message", TYPE_ERRORS)
def test_type_errors_name_the_argument(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("call,message", VALUE_ERRORS + TYPE_ERRORS)
def test_a_message_has_at_most_one_parenthesis(call, message):
    with pytest.raises((TypeError, ValueError)) as caught:
        call()
    assert str(caught.value).count("(") <= 1, str(caught.value)


def test_the_extension_checks_a_direct_call_too():
    from rarere import _rarere

    values = np.array(FIVE, dtype=np.float32)
    with pytest.raises(ValueError, match="start must be in 0 ... 4"):
        _rarere.forecast(values, 3, -1)
    with pytest.raises(ValueError, match="FORCAST refused"):
        _rarere.forecast(values, 1, 0)
    with pytest.raises(ValueError, match="MYMACLOSE refused"):
        _rarere.ma_close(values, 0)
    with pytest.raises(ValueError, match="same length"):
        _rarere.engine(values, values, values[:4])
    with pytest.raises(TypeError, match="float32 or float64"):
        _rarere.engine(values.astype(np.int32), values, values)


def test_the_package_imports_and_runs_without_pandas():
    script = (
        "import sys; sys.modules['pandas'] = None\n"
        "import rarere\n"
        "out = rarere.engine([3.0, 4.0, 5.0], [1.0, 2.0, 3.0], [2.0, 3.0, 4.0])\n"
        "assert out['HS'].shape == (3,)\n"
        "try:\n"
        "    rarere.engine_frame(None)\n"
        "except ImportError:\n"
        "    print('no pandas')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "no pandas"


def test_every_function_has_a_docstring():
    for name in rarere.__all__:
        item = getattr(rarere, name)
        if callable(item):
            assert item.__doc__ and len(item.__doc__.splitlines()) > 5, name
    assert "rounds to nearest" in rarere.engine.__doc__


def test_the_version_is_the_projects():
    assert rarere.__version__ == os.environ["RARERE_VERSION"]


def test_the_package_is_the_installed_one():
    """The test command runs on the wheel installed into a venv; the version
    comes from the package's metadata as well."""
    import importlib.metadata

    installed = os.environ.get("RARERE_INSTALLED")
    if installed:
        assert os.path.realpath(rarere.__file__).startswith(os.path.realpath(installed) + os.sep)
    assert importlib.metadata.version("rarere") == os.environ["RARERE_VERSION"]
