"""The command line's conventions: every usage error exits 2 with one line
that names the offender and points to --help; --help states the exit
codes; --summary fits a screen and --changes lists every change of
regime that the CSV shows."""
import argparse
import os

from tool_test_support import fail, finish, fresh_dir, parse_common, read_csv, run

# arguments (BARS: the sample), pieces of the one-line message
USAGE_CASES = [
    ([], ["name a subcommand", "'rarere --help'"]),
    (["frobnicate"], ["unknown subcommand 'frobnicate'", "'rarere --help'"]),
    (["engine"], ["missing the bar file", "'rarere engine --help'"]),
    (["call"], ["missing the name of the function", "'rarere call --help'"]),
    (["scan"], ["missing the bar files", "'rarere scan --help'"]),
    (["engine", "BARS", "--colour"], ["unknown option --colour", "'rarere engine --help'"]),
    (["engine", "BARS", "surplus"], ["unexpected argument 'surplus'"]),
    (["engine", "BARS", "--last", "0", "--chart", "x.svg"], ["--last must be 1 or more"]),
    (["engine", "BARS", "--last", "ten"], ["--last must be a whole number, not 'ten'"]),
    (["engine", "BARS", "--width", "50"], ["--width must be 400 to 32000"]),
    (["engine", "BARS", "--width", "40000"], ["--width must be 400 to 32000"]),
    (["engine", "BARS", "-o"], ["--output needs a value"]),
    (["scan", "BARS", "--jobs", "0"], ["--jobs must be 1 or more", "'rarere scan --help'"]),
    (["call", "NOPE", "BARS"], ["no export 'NOPE'", "'rarere call --help'"]),
]


def main():
    args = parse_common(argparse.ArgumentParser()).parse_args()
    work = fresh_dir(args.work)
    os.chdir(work)
    for arguments, pieces in USAGE_CASES:
        command = [args.sample if a == "BARS" else a for a in arguments]
        result = run(args, *command, check=False)
        lines = result.stderr.strip().splitlines()
        if result.returncode != 2 or len(lines) != 1 or any(p not in result.stderr for p in pieces) \
                or not lines[0].startswith("rarere: "):
            fail(f"{' '.join(arguments)}: exit {result.returncode}, stderr {result.stderr!r}, expected {pieces}")
    if os.listdir(work):
        fail(f"usage errors left files: {os.listdir(work)}")

    help_text = run(args, "--help").stdout
    if "Exit codes" not in help_text or "1 scan" not in help_text or "2 a mistake" not in help_text:
        fail(f"--help does not state the exit codes: {help_text[-300:]!r}")

    engine_csv = os.path.join(work, "engine.csv")
    run(args, "engine", args.sample, "-o", engine_csv)
    rows = read_csv(engine_csv)
    p1 = rows[0].index("P1")
    changes = [r[0] for k, r in enumerate(rows[2:], 2) if rows[k - 1][p1] != "" and r[p1] != rows[k - 1][p1]]

    summary = run(args, "engine", args.sample, "--summary").stdout
    lines = summary.splitlines()
    if len(lines) > 24 or max(len(line) for line in lines) > 100:
        fail(f"--summary does not fit a screen: {len(lines)} lines")
    expected = [f"{len(rows) - 1} bars read", f"{rows[1][0]} to {rows[-1][0]}",
                f"regime changes: {len(changes)}", f"last bar {rows[-1][0]}"] + changes[-10:]
    missing = [piece for piece in expected if piece not in summary]
    if missing or any(change in summary for change in changes[:-10] if change not in changes[-10:]):
        fail(f"--summary lacks {missing} or lists more than the last ten changes:\n{summary}")

    listed = run(args, "engine", args.sample, "--changes").stdout.splitlines()
    if listed[0] != f"regime changes: {len(changes)}" or [line.split()[0] for line in listed[1:]] != changes:
        fail(f"--changes: {listed[:3]} ... does not list the {len(changes)} changes of the CSV")
    finish()


if __name__ == "__main__":
    main()
