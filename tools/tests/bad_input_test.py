"""Bad input: each case must give one clear error naming the file, the line
and the column at fault, a non-zero exit, and no output file at all."""
import os

import pytest

from tool_test_support import fresh_dir, run

GOOD_HEADER = "date,open,high,low,close\n"
GOOD_ROWS = ["2020-01-02,10,11,9,10.5\n", "2020-01-03,10.5,12,10,11.5\n", "2020-01-06,11.5,12.5,11,12\n"]

# name, file content (None: the file does not exist), pieces the error must contain
CASES = [
    ("missing_column", "date,open,high,close\n2020-01-02,10,11,10.5\n",
     ["line 1", "missing column low"]),
    ("two_missing", "Date;Open;High\n2020-01-02;10;10.5\n", ["line 1", "missing column low, close"]),
    ("not_a_number", GOOD_HEADER + GOOD_ROWS[0] + "2020-01-03,10.5,12,10,abc\n",
     ["line 3", "column 'close'", "'abc' is not a number"]),
    ("decimal_comma", 'date,high,low,close\n2020-01-02,11,9,"10,5"\n',
     ["line 2", "column 'close' (4)", "'10,5' is not a number", "--decimal-comma"]),
    ("empty_cell", GOOD_HEADER + "2020-01-02,10,,9,10.5\n", ["line 2", "column 'high'", "empty cell"]),
    ("short_line", GOOD_HEADER + GOOD_ROWS[0] + "2020-01-03,10.5,12\n", ["line 3", "column 'low'", "missing"]),
    ("one_cell_line", GOOD_HEADER + GOOD_ROWS[0] + "2020-01-03\n" + GOOD_ROWS[2], ["line 3", "(the line has 1 cell)"]),
    ("empty_file", "", ["the file is empty"]),
    ("header_only", GOOD_HEADER, ["no bars"]),
    ("does_not_exist", None, ["cannot open"]),
    ("dates_out_of_order", GOOD_HEADER + GOOD_ROWS[0] + GOOD_ROWS[2] + GOOD_ROWS[1],
     ["line 4", "column 'date'", "'2020-01-03' after '2020-01-06'", "ascending"]),
    ("date_repeated", GOOD_HEADER + GOOD_ROWS[2] + GOOD_ROWS[1] + GOOD_ROWS[1],
     ["line 4", "column 'date'", "descending"]),
    ("not_a_date", GOOD_HEADER + GOOD_ROWS[0] + "yesterday,10.5,12,10,11.5\n",
     ["line 3", "column 'date'", "'yesterday' is not a date"]),
] + [
    # The formats read since 1.1.0 keep their faults' places.
    ("slash_dates_no_day_above_12", GOOD_HEADER + "01/02/2020,10,11,9,10.5\n01/03/2020,10.5,12,10,11.5\n",
     ["line 2", "column 'date'", "'01/02/2020' read as day/month/year or as month/day/year",
      "--day-first or --month-first"]),
    ("slash_dates_both_orders", GOOD_HEADER + "13/01/2020,10,11,9,10.5\n01/14/2020,10.5,12,10,11.5\n",
     ["line 3", "'01/14/2020' is not a day/month/year date like '13/01/2020' (line 2)"]),
    ("carriage_returns_alone", (GOOD_HEADER + GOOD_ROWS[0] + "2020-01-03,10.5,12,10,abc\n").replace("\n", "\r"),
     ["line 3", "column 'close'", "'abc' is not a number"]),
    ("text_then_a_bar", GOOD_HEADER + GOOD_ROWS[0] + "Source: example\n" + GOOD_ROWS[1],
     ["line 3", "column 'open' (2): missing"]),
]

# Faults in the command line: extra arguments, pieces of the error.
OPTION_CASES = [
    ("no_such_export", ["call", "NOPE"], ["no export 'NOPE'"]),
    ("argument_not_a_column", ["call", "FORCAST", "--arg1", "volume", "--arg2", "5"],
     ["--arg1", "'volume' is neither a number nor a bar column"]),
    ("arg1_start_negative", ["call", "FORCAST", "--arg1", "close", "--arg2", "14", "--arg1-start", "-5"],
     ["--arg1-start must be 0 to 2147483647"]),
    ("arg1_start_too_large", ["call", "FORCAST", "--arg1", "close", "--arg2", "14", "--arg1-start", "3000000000"],
     ["--arg1-start must be 0 to 2147483647"]),
    ("mistyped_option", ["engine", "--lst", "5"], ["unknown option --lst (did you mean --last?)"]),
    ("arg2_beyond_single_precision", ["call", "FORCAST", "--arg1", "close", "--arg2", "1e39"],
     ["--arg2: '1e39' is out of single-precision range"]),
    ("arg1_not_finite", ["call", "FORCAST", "--arg1", "inf", "--arg2", "3"],
     ["--arg1: 'inf' is out of single-precision range"]),
    ("arg3_below_single_precision", ["call", "FORCAST", "--arg1", "close", "--arg2", "3", "--arg3", "1e-50"],
     ["--arg3: '1e-50' is out of single-precision range"]),
]


@pytest.mark.parametrize("name, content, pieces", CASES, ids=[case[0] for case in CASES])
def test_bad_file(args, work, name, content, pieces):
    inputs = fresh_dir(os.path.join(work, "in"))
    out = fresh_dir(os.path.join(work, "out"))
    path = os.path.join(inputs, name + ".csv")
    if content is not None:
        with open(path, "w", newline="") as f:
            f.write(content)
    problems = []
    for command in (["engine", path, "-o", os.path.join(out, name + ".csv"),
                     "--chart", os.path.join(out, name + ".svg")],
                    ["call", "FORCAST", "--arg1", "close", "--arg2", "2", path,
                     "-o", os.path.join(out, name + "-call.csv")],
                    ["scan", path, "-o", os.path.join(out, name + "-scan.csv")]):
        result = run(args, *command, check=False)
        if result.returncode == 0:
            problems.append(f"{command[0]}: exit code 0")
        missing = [p for p in [path] + pieces if p not in result.stderr]
        if missing:
            problems.append(f"{command[0]}: error {result.stderr.strip()!r} lacks {missing}")
    # scan still writes its table; nothing else may appear.
    left = sorted(f for f in os.listdir(out) if not f.endswith("-scan.csv"))
    if left:
        problems.append(f"output files left behind: {left}")
    assert problems == []


@pytest.mark.parametrize("name, extra, pieces", OPTION_CASES, ids=[case[0] for case in OPTION_CASES])
def test_bad_option(args, work, name, extra, pieces):
    good = os.path.join(work, "good.csv")
    with open(good, "w") as f:
        f.write(GOOD_HEADER + "".join(GOOD_ROWS))
    target = os.path.join(work, name + ".csv")
    result = run(args, *extra, good, "-o", target, check=False)
    assert result.returncode != 0 and all(p in result.stderr for p in pieces) and not os.path.exists(target), \
        f"exit {result.returncode}, error {result.stderr.strip()!r}, expected {pieces}"


@pytest.mark.parametrize("command", [[], ["call"], ["engine"], ["scan"]], ids=["rarere", "call", "engine", "scan"])
def test_help(args, command):
    result = run(args, *command, "--help", check=False)
    assert result.returncode == 0 and "Usage" in result.stdout, f"exit {result.returncode}"
