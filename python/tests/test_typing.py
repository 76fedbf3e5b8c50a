"""The installed package carries its types (py.typed, a stub for _rarere):
mypy checks a small program over it, and flags misuses."""

import pathlib
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent / "typed"


def mypy(what, tmp_path, strict=True):
    done = subprocess.run(
        [sys.executable, "-m", "mypy", *(["--strict"] if strict else []), "--no-error-summary", "--cache-dir",
         str(tmp_path / "cache"), *what], capture_output=True, text=True, cwd=tmp_path)
    return done.returncode, done.stdout + done.stderr


def test_a_typed_program_passes(tmp_path):
    pytest.importorskip("mypy")
    code, output = mypy([str(HERE / "uses_rarere.py")], tmp_path)
    assert code == 0, output


def test_misuses_are_flagged(tmp_path):
    pytest.importorskip("mypy")
    code, output = mypy([str(HERE / "misuses_rarere.py")], tmp_path)
    assert code == 1
    lines = [line for line in output.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in lines] == ["7", "8", "9"], output


def test_the_package_itself_type_checks(tmp_path):
    pytest.importorskip("mypy")
    code, output = mypy(["--ignore-missing-imports", "-p", "rarere"], tmp_path, strict=False)
    assert code == 0, output
