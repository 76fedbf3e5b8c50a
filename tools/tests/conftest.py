"""The options every rarere test takes, and its fixtures: `args` (the tool,
the emulator that runs rarere.exe, the sample bars) and `work`, a fresh
folder for each test under --work, named after the test. A test that reads
an option not given (a file run by hand without --tool) ends the run with
the command line that gives it."""
import argparse
import os
import pathlib
import re

import pytest

from tool_test_support import fresh_dir


def pytest_addoption(parser):
    group = parser.getgroup("rarere")
    group.addoption("--tool", help="the rarere program to test (rarere.exe with --emulator)")
    group.addoption("--exe", help="rarere.exe, for the comparison with the native tool")
    group.addoption("--emulator", default="", help="the program that runs --tool or --exe (wine)")
    group.addoption("--native", help="the native rarere, for the comparison with rarere.exe")
    group.addoption("--dll", help="the RARere.dll that rarere.exe loads")
    group.addoption("--sample", help="the sample bar file")
    group.addoption("--expect-version", help="the version the tool must print")
    group.addoption("--needs-absent-dll", help="a DLL whose own import is missing (for a load error)")
    group.addoption("--work", help="a folder for the tests' files (default: a temporary one)")


ROOT = pathlib.Path(__file__).resolve().parents[2]


def project_version():
    found = re.search(r"project\(RARere VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    return found.group(1) if found else "VERSION"


# What each option names in a build, from the repository's root: for the
# message that says how to run a file by hand.
EXAMPLES = {
    "tool": "build/native/tools/rarere/rarere",
    "sample": "data/goog-daily.csv",
    "exe": "build/win32/rarere.exe",
    "native": "build/native/tools/rarere/rarere",
    "dll": "build/win32/RARere.dll",
    "expect-version": project_version(),
    "needs-absent-dll": "build/win32/tools/librarere_test_needs_absent.dll",
}


def how_to_run(option, files):
    extra = "" if option in ("tool", "sample") else f" --{option} {EXAMPLES.get(option, '...')}"
    return (f"--{option} is not given. To run a file by hand, from the repository's root after a"
            f" native build:\n  /usr/bin/python3 -m pytest {files} --tool {EXAMPLES['tool']}"
            f" --sample {EXAMPLES['sample']}{extra}\n"
            f"rarere.exe under Wine: --tool (and --exe) {EXAMPLES['exe']} --emulator wine after a"
            " win32 build;\nthe command ctest gives a file: ctest --preset native -N -V -R tool.NAME"
            " (win32: tool.exe_NAME)")


class Options(argparse.Namespace):
    """The options given; reading one that was not given ends the run with
    how to give it, where a None would only fail later as a TypeError deep
    in subprocess."""

    def __init__(self, files, **given):
        super().__init__(**{name: value for name, value in given.items() if value is not None})
        self._files = files

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        option = {"version": "expect-version"}.get(name, name.replace("_", "-"))
        files = " ".join(self._files) or "tools/tests/NAME_test.py"
        pytest.exit(how_to_run(option, files), returncode=pytest.ExitCode.USAGE_ERROR)


@pytest.fixture(scope="session")
def args(request, tmp_path_factory):
    option = request.config.option
    paths = {name: getattr(option, name) and os.path.abspath(getattr(option, name))
             for name in ("tool", "exe", "native", "dll", "sample", "needs_absent_dll")}
    files = [os.path.relpath(os.path.abspath(arg), ROOT)
             for arg in request.config.args if arg.endswith(".py")]
    return Options(files, **paths, emulator=option.emulator, version=option.expect_version,
                   work=option.work or str(tmp_path_factory.mktemp("rarere")))


def folder_name(name):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", name).strip("_")


@pytest.fixture
def work(args, request):
    return fresh_dir(os.path.join(args.work, folder_name(request.node.name)))


@pytest.fixture(scope="module")
def module_work(args, request):
    return fresh_dir(os.path.join(args.work, folder_name(request.module.__name__)))
