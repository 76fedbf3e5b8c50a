"""The progress line: drawn on a terminal for a command that runs longer
than a second, redrawn in place and cleared at the end; nothing on a pipe,
nothing with --quiet. A scan of the sample named many times runs long
enough to be seen."""
import argparse
import os
import pty
import re
import subprocess
import time

from tool_test_support import fail, finish, fresh_dir, parse_common

FILES = 10000


def run_on_terminal(command, work):
    """Runs `command` with stderr on a pseudo-terminal; returns (exit code,
    stdout, terminal text, seconds taken)."""
    started = time.monotonic()
    master, slave = pty.openpty()
    stdout_path = os.path.join(work, "stdout.txt")
    with open(stdout_path, "wb") as stdout_file:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout_file, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the last writer closed the terminal
            break
        if not chunk:
            break
        seen += chunk
    process.wait(timeout=120)
    os.close(master)
    with open(stdout_path) as f:
        return process.returncode, f.read(), seen.decode(errors="replace"), time.monotonic() - started


def main():
    args = parse_common(argparse.ArgumentParser()).parse_args()
    fresh_dir(args.work)
    scan = [args.tool, "scan"] + [args.sample] * FILES + ["--jobs", "1"]

    code, stdout, terminal, seconds = run_on_terminal(scan, args.work)
    lines = [line for line in terminal.split("\r") if line.strip()]
    drawn = [line for line in lines if line.startswith("scan [")]
    if code != 0 or "goog-daily" not in stdout:
        fail(f"scan on a terminal: exit {code}, table {stdout[:200]!r}")
    if len(drawn) < 2:
        fail(f"terminal: expected the progress line redrawn, saw {terminal[:300]!r}")
    pattern = re.compile(r"scan \[[#.]{24}\] (\d+) of %d files  [\d.]+ files/s(  \d+:\d\d left)?\s*$" % FILES)
    for line in drawn:
        if not pattern.match(line):
            fail(f"terminal: progress line {line!r} lacks the bar, the amount, the rate or the time left")
            break
    counts = [int(pattern.match(line).group(1)) for line in drawn if pattern.match(line)]
    if counts != sorted(counts) or any(c > FILES for c in counts):
        fail(f"terminal: counts not rising within the total: {counts}")
    # At most ten draws a second, and the line is cleared: only blanks after the last draw.
    if len(drawn) > 10 * seconds + 2:
        fail(f"terminal: {len(drawn)} draws in {seconds:.1f} s")
    if not terminal.endswith("\r") or terminal.rstrip("\r").split("\r")[-1].strip():
        fail(f"terminal: progress line not cleared at the end: {terminal[-120:]!r}")

    code, _, terminal, _ = run_on_terminal([args.tool, "--quiet"] + scan[1:], args.work)
    if code != 0 or terminal:
        fail(f"--quiet: exit {code}, terminal got {terminal[:200]!r}")
    code, _, terminal, _ = run_on_terminal(scan + ["--quiet"], args.work)
    if code != 0 or terminal:
        fail(f"--quiet after the subcommand: exit {code}, terminal got {terminal[:200]!r}")

    piped = subprocess.run(scan, capture_output=True, text=True, timeout=120)
    if piped.returncode != 0 or piped.stderr:
        fail(f"pipe: exit {piped.returncode}, stderr {piped.stderr[:200]!r}")
    finish()


main()
