"""The options every rarere test takes, and its fixtures: `args` (the tool,
the emulator that runs rarere.exe, the sample bars) and `work`, a fresh
folder for each test under --work, named after the test."""
import argparse
import os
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


@pytest.fixture(scope="session")
def args(request, tmp_path_factory):
    option = request.config.option
    paths = {name: getattr(option, name) and os.path.abspath(getattr(option, name))
             for name in ("tool", "exe", "native", "dll", "sample")}
    return argparse.Namespace(**paths, emulator=option.emulator, version=option.expect_version,
                              work=option.work or str(tmp_path_factory.mktemp("rarere")))


def folder_name(name):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", name).strip("_")


@pytest.fixture
def work(args, request):
    return fresh_dir(os.path.join(args.work, folder_name(request.node.name)))


@pytest.fixture(scope="module")
def module_work(args, request):
    return fresh_dir(os.path.join(args.work, folder_name(request.module.__name__)))
