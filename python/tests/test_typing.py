"""The installed package carries its types (py.typed, a stub for _rarere):
mypy checks a small program over it, and flags misuses."""

import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent / "typed"


@pytest.fixture(scope="module")
def cache(tmp_path_factory):
    """One mypy cache for the module: numpy's stubs are read once."""
    return tmp_path_factory.mktemp("mypy-cache")


def mypy(what, tmp_path, cache, strict=True):
    done = subprocess.run(
        [sys.executable, "-m", "mypy", *(["--strict"] if strict else []), "--no-error-summary", "--cache-dir",
         str(cache), *what], capture_output=True, text=True, cwd=tmp_path)
    return done.returncode, done.stdout + done.stderr


def test_a_typed_program_passes(tmp_path, cache):
    pytest.importorskip("mypy")
    code, output = mypy([str(HERE / "uses_rarere.py")], tmp_path, cache)
    assert code == 0, output


def test_misuses_are_flagged(tmp_path, cache):
    pytest.importorskip("mypy")
    code, output = mypy([str(HERE / "misuses_rarere.py")], tmp_path, cache)
    assert code == 1
    lines = [line for line in output.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in lines] == ["7", "8", "9"], output


def test_the_package_itself_type_checks(tmp_path, cache):
    pytest.importorskip("mypy")
    code, output = mypy(["--ignore-missing-imports", "-p", "rarere"], tmp_path, cache, strict=False)
    assert code == 0, output
