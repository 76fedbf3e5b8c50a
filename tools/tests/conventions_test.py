"""The command line's conventions: every usage error exits 2 with one line
that names the offender and points to --help; --help states the exit
codes; --summary fits a screen and --changes lists every change of
regime that the CSV shows."""
import csv
import datetime
import os
import re

import pytest

from tool_test_support import read_csv, run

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
    (["engine", "BARS", "--csv-style", "tab"], ["--csv-style must be comma or semicolon, not 'tab'"]),
]


@pytest.mark.parametrize("arguments, pieces", USAGE_CASES,
                         ids=[" ".join(case[0]) or "no arguments" for case in USAGE_CASES])
def test_usage_error(args, work, monkeypatch, arguments, pieces):
    monkeypatch.chdir(work)  # where a wrongly made output would appear
    command = [args.sample if a == "BARS" else a for a in arguments]
    result = run(args, *command, check=False)
    lines = result.stderr.strip().splitlines()
    assert result.returncode == 2 and len(lines) == 1 and all(p in result.stderr for p in pieces) \
        and lines[0].startswith("rarere: "), f"exit {result.returncode}, stderr {result.stderr!r}, expected {pieces}"
    assert os.listdir(work) == [], "the usage error left files"


# The short forms users type, and the long form each stands for.
SHORT_FORMS = [("-v", "--version"), ("/?", "--help")]


@pytest.mark.parametrize("short, long", SHORT_FORMS, ids=[case[0] for case in SHORT_FORMS])
def test_short_form_does_what_the_long_one_does(args, short, long):
    if short == "/?" and not args.emulator:
        pytest.skip("/? asks for help on Windows; elsewhere it is a path")
    got, expected = run(args, short, check=False), run(args, long)
    assert (got.returncode, got.stdout) == (0, expected.stdout), f"{short}: exit {got.returncode}, {got.stderr!r}"


def test_help_states_the_exit_codes(args):
    help_text = run(args, "--help").stdout
    assert "Exit codes" in help_text and "1 scan" in help_text and "2 a mistake" in help_text, help_text[-300:]


@pytest.fixture(scope="module")
def changes(args, module_work):
    """The sample's engine CSV and the labels of the bars where the regime changes."""
    engine_csv = os.path.join(module_work, "engine.csv")
    run(args, "engine", args.sample, "-o", engine_csv)
    rows = read_csv(engine_csv)
    p1 = rows[0].index("P1")
    return rows, [r[0] for k, r in enumerate(rows[2:], 2) if rows[k - 1][p1] != "" and r[p1] != rows[k - 1][p1]]


def test_summary_fits_a_screen(args, changes):
    rows, changes = changes
    summary = run(args, "engine", args.sample, "--summary").stdout
    lines = summary.splitlines()
    assert len(lines) <= 24 and max(len(line) for line in lines) <= 100, f"{len(lines)} lines"
    expected = [f"{len(rows) - 1} bars read", f"{rows[1][0]} to {rows[-1][0]}",
                f"regime changes: {len(changes)}", f"last bar {rows[-1][0]}"] + changes[-10:]
    missing = [piece for piece in expected if piece not in summary]
    assert not missing and not any(change in summary for change in changes[:-10] if change not in changes[-10:]), \
        f"--summary lacks {missing} or lists more than the last ten changes:\n{summary}"


def test_one_bar_is_one_bar(args, work):
    one = os.path.join(work, "one.csv")
    with open(args.sample) as f, open(one, "w") as out:
        out.writelines(f.readlines()[:2])
    summary = run(args, "engine", one, "--summary").stdout
    assert summary.startswith(f"{one}: 1 bar read,"), summary


def test_changes_lists_every_change(args, changes):
    rows, changes = changes
    listed = run(args, "engine", args.sample, "--changes").stdout.splitlines()
    assert listed[0] == f"regime changes: {len(changes)}" and [line.split()[0] for line in listed[1:]] == changes, \
        f"--changes: {listed[:3]} ... does not list the {len(changes)} changes of the CSV"


@pytest.mark.parametrize("scale", [1, 1000], ids=["unix seconds", "unix milliseconds"])
def test_unix_time_is_shown_as_dates(args, work, changes, scale):
    """The summary and the change list write Unix time as dates and UTC
    clock times; the CSV keeps the file's labels."""
    rows, changes = changes
    epoch = os.path.join(work, "epoch.csv")
    with open(args.sample) as source, open(epoch, "w") as f:
        lines = source.read().splitlines()
        f.write(lines[0] + "\n")
        for line in lines[1:]:
            day, rest = line.split(",", 1)
            when = datetime.datetime.fromisoformat(day).replace(tzinfo=datetime.timezone.utc)
            f.write(f"{int(when.timestamp()) * scale},{rest}\n")
    shown = [f"{row[0]} 00:00 UTC" for row in rows[1:]]
    summary = run(args, "engine", epoch, "--summary").stdout
    pieces = [f"{shown[0]} to {shown[-1]}", f"last bar {shown[-1]}: close"]
    assert all(piece in summary for piece in pieces), f"expected {pieces} in\n{summary}"
    listed = run(args, "engine", epoch, "--changes").stdout.splitlines()
    dates = [" ".join(line.split()[:3]) for line in listed[1:]]
    assert dates == [f"{change} 00:00 UTC" for change in changes], f"{listed[1:3]}, expected {changes[:2]} as dates"


# Each command's CSV, in the semicolon style: ';' between cells and decimal
# commas in the numbers, the labels as they were (04.03.2024 keeps its dots).
CSV_STYLE_RUNS = {
    "engine": ["engine", "BARS", "-o", "OUT"],
    "call": ["call", "FORCAST", "--arg1", "close", "--arg2", "3", "BARS", "-o", "OUT"],
    "scan": ["scan", "BARS", "-o", "OUT"],
}


@pytest.mark.parametrize("command", sorted(CSV_STYLE_RUNS))
def test_semicolon_style_is_the_comma_style_in_another_convention(args, work, command):
    bars = os.path.join(os.path.dirname(__file__), "fixtures", "european.csv")
    tables = {}
    for style in ("comma", "semicolon"):
        out = os.path.join(work, style + ".csv")
        argv = [bars if a == "BARS" else out if a == "OUT" else a for a in CSV_STYLE_RUNS[command]]
        run(args, *argv, *(["--csv-style", style] if style == "semicolon" else []))
        with open(out, newline="") as f:
            tables[style] = list(csv.reader(f, delimiter=";" if style == "semicolon" else ","))
    number = re.compile(r"-?\d+(,\d+)?(e[-+]?\d+)?")
    converted = [[cell.replace(",", ".") if number.fullmatch(cell) else cell for cell in row]
                 for row in tables["semicolon"]]
    assert converted == tables["comma"]
    assert any("," in cell for row in tables["semicolon"][1:] for cell in row[1:]), "no decimal comma written"
    assert all(row[0] == comma[0] for row, comma in zip(tables["semicolon"], tables["comma"]))
