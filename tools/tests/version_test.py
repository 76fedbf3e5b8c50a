"""rarere --version: exactly "rarere <version>"; rarere.exe adds the version
and path of the RARere.dll it loads, from the DLL's version resource, and
without a DLL beside it prints its own version, then fails with the reason."""
import argparse
import os
import re
import shutil

import pytest

from tool_test_support import fresh_dir, run


def test_first_line_is_the_tool(args):
    lines = run(args, "--version").stdout.splitlines()
    assert lines[:1] == [f"rarere {args.version}"]
    if not args.emulator:
        assert len(lines) == 1, f"native build prints {len(lines)} lines: {lines}"


def test_exe_adds_the_dll_beside_it(args):
    if not args.emulator:
        pytest.skip("the native tool is linked with the module: no DLL")
    lines = run(args, "--version").stdout.splitlines()
    line = re.escape(f"RARere.dll {args.version} (") + r"[A-Za-z]:\\.*\\RARere\.dll\)"
    assert len(lines) == 2 and re.fullmatch(line, lines[1]), \
        f"rarere.exe --version prints {lines}, not the tool and the RARere.dll beside it"


def test_exe_without_a_dll_says_why(args, work):
    if not args.emulator:
        pytest.skip("the native tool is linked with the module: no DLL")
    # A copy of rarere.exe alone in a folder: no DLL to read.
    alone = fresh_dir(os.path.join(work, "alone"))
    shutil.copy(args.tool, alone)
    lonely = argparse.Namespace(tool=os.path.join(alone, os.path.basename(args.tool)), emulator=args.emulator)
    result = run(lonely, "--version", check=False)
    assert result.returncode != 0 and result.stdout.strip() == f"rarere {args.version}", \
        f"without RARere.dll: exit {result.returncode}, stdout {result.stdout!r}"
    assert "RARere.dll: cannot load: no such file (Windows error 126)" in result.stderr, \
        f"without RARere.dll the error says {result.stderr!r}"
