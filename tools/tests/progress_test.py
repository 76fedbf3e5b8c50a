"""The progress line: drawn on a terminal for a command that runs longer
than a second, redrawn in place and cleared at the end; nothing on a pipe,
nothing with --quiet. A scan of the sample named many times runs long
enough to be seen."""
import os
import pty
import re
import subprocess
import time

import pytest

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


@pytest.fixture
def scan(args):
    return [args.tool, "scan"] + [args.sample] * FILES + ["--jobs", "1"]


def test_progress_line_on_a_terminal(scan, work):
    code, stdout, terminal, seconds = run_on_terminal(scan, work)
    lines = [line for line in terminal.split("\r") if line.strip()]
    drawn = [line for line in lines if line.startswith("scan [")]
    assert code == 0 and "goog-daily" in stdout, f"exit {code}, table {stdout[:200]!r}"
    assert len(drawn) >= 2, f"expected the progress line redrawn, saw {terminal[:300]!r}"
    pattern = re.compile(r"scan \[[#.]{24}\] (\d+) of %d files  [\d.]+ files/s(  \d+:\d\d left)?\s*$" % FILES)
    for line in drawn:
        assert pattern.match(line), f"progress line {line!r} lacks the bar, the amount, the rate or the time left"
    counts = [int(pattern.match(line).group(1)) for line in drawn]
    assert counts == sorted(counts) and all(c <= FILES for c in counts), f"counts not rising within the total: {counts}"
    # At most ten draws a second, and the line is cleared: only blanks after the last draw.
    assert len(drawn) <= 10 * seconds + 2, f"{len(drawn)} draws in {seconds:.1f} s"
    assert terminal.endswith("\r") and not terminal.rstrip("\r").split("\r")[-1].strip(), \
        f"progress line not cleared at the end: {terminal[-120:]!r}"


@pytest.mark.parametrize("where", ["before the subcommand", "after the subcommand"])
def test_quiet_draws_nothing(scan, work, where):
    command = [scan[0], "--quiet"] + scan[1:] if where == "before the subcommand" else scan + ["--quiet"]
    code, _, terminal, _ = run_on_terminal(command, work)
    assert code == 0 and not terminal, f"exit {code}, terminal got {terminal[:200]!r}"


def test_nothing_on_a_pipe(scan):
    piped = subprocess.run(scan, capture_output=True, text=True, timeout=120)
    assert piped.returncode == 0 and not piped.stderr, f"exit {piped.returncode}, stderr {piped.stderr[:200]!r}"
