"""rarere --version: exactly "rarere <version>"; rarere.exe adds the version
and path of the RARere.dll it loads, from the DLL's version resource, and
without a DLL beside it fails with the reason instead of a version line."""
import argparse
import os
import re
import shutil

from tool_test_support import fail, finish, fresh_dir, run


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    result = run(args, "--version")
    lines = result.stdout.splitlines()
    if not lines or lines[0] != f"rarere {args.version}":
        fail(f"first line {lines[:1]}, not 'rarere {args.version}'")
    if not args.emulator:
        if len(lines) != 1:
            fail(f"native build prints {len(lines)} lines: {lines}")
        return finish()

    # The DLL beside rarere.exe, by its Windows path.
    dll = os.path.join(os.path.dirname(os.path.abspath(args.tool)), "RARere.dll")
    line = re.escape(f"RARere.dll {args.version} (") + r"[A-Za-z]:\\.*\\RARere\.dll\)"
    if len(lines) != 2 or not re.fullmatch(line, lines[1]):
        fail(f"rarere.exe --version prints {lines}, not the tool and {dll}")

    # A copy of rarere.exe alone in a folder: no DLL to read.
    alone = fresh_dir(os.path.join(args.work, "alone"))
    shutil.copy(args.tool, alone)
    lonely = argparse.Namespace(tool=os.path.join(alone, os.path.basename(args.tool)), emulator=args.emulator)
    result = run(lonely, "--version", check=False)
    if result.returncode == 0 or result.stdout.strip():
        fail(f"without RARere.dll: exit {result.returncode}, stdout {result.stdout!r}")
    if "RARere.dll" not in result.stderr or "cannot load" not in result.stderr:
        fail(f"without RARere.dll the error says {result.stderr!r}")
    finish()


if __name__ == "__main__":
    main()
