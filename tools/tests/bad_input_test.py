"""Bad input: each case must give one clear error naming the file, the line
and the column at fault, a non-zero exit, and no output file at all."""
import argparse
import os

from tool_test_support import fail, finish, fresh_dir, parse_common, run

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
    ("empty_file", "", ["the file is empty"]),
    ("header_only", GOOD_HEADER, ["no bars"]),
    ("does_not_exist", None, ["cannot open"]),
    ("dates_out_of_order", GOOD_HEADER + GOOD_ROWS[0] + GOOD_ROWS[2] + GOOD_ROWS[1],
     ["line 4", "column 'date'", "'2020-01-03' after '2020-01-06'", "ascending"]),
    ("date_repeated", GOOD_HEADER + GOOD_ROWS[2] + GOOD_ROWS[1] + GOOD_ROWS[1],
     ["line 4", "column 'date'", "descending"]),
    ("not_a_date", GOOD_HEADER + GOOD_ROWS[0] + "yesterday,10.5,12,10,11.5\n",
     ["line 3", "column 'date'", "'yesterday' is not a date"]),
]

# Faults in the command line: extra arguments, pieces of the error.
OPTION_CASES = [
    ("no_such_export", ["call", "NOPE"], ["no export 'NOPE'"]),
    ("argument_not_a_column", ["call", "FORCAST", "--arg1", "volume", "--arg2", "5"],
     ["--arg1", "'volume' is neither a number nor a bar column"]),
]


def main():
    args = parse_common(argparse.ArgumentParser()).parse_args()
    inputs = fresh_dir(os.path.join(args.work, "in"))
    out = fresh_dir(os.path.join(args.work, "out"))

    for name, content, pieces in CASES:
        path = os.path.join(inputs, name + ".csv")
        if content is not None:
            with open(path, "w", newline="") as f:
                f.write(content)
        for command in (["engine", path, "-o", os.path.join(out, name + ".csv"),
                         "--chart", os.path.join(out, name + ".svg")],
                        ["call", "FORCAST", "--arg1", "close", "--arg2", "2", path,
                         "-o", os.path.join(out, name + "-call.csv")],
                        ["scan", path, "-o", os.path.join(out, name + "-scan.csv")]):
            result = run(args, *command, check=False)
            where = f"{name} ({command[0]})"
            if result.returncode == 0:
                fail(f"{where}: exit code 0")
            expected = [path] + pieces
            missing = [p for p in expected if p not in result.stderr]
            if missing:
                fail(f"{where}: error {result.stderr.strip()!r} lacks {missing}")
        # scan still writes its table; nothing else may appear.
        left = sorted(f for f in os.listdir(out) if not f.endswith("-scan.csv"))
        if left:
            fail(f"{name}: output files left behind: {left}")

    good = os.path.join(inputs, "good.csv")
    with open(good, "w") as f:
        f.write(GOOD_HEADER + "".join(GOOD_ROWS))
    for name, extra, pieces in OPTION_CASES:
        target = os.path.join(out, name + ".csv")
        result = run(args, *extra, good, "-o", target, check=False)
        if result.returncode == 0 or any(p not in result.stderr for p in pieces) or os.path.exists(target):
            fail(f"{name}: exit {result.returncode}, error {result.stderr.strip()!r}, expected {pieces}")

    for command in ([], ["call"], ["engine"], ["scan"]):
        result = run(args, *command, "--help", check=False)
        if result.returncode != 0 or "Usage" not in result.stdout:
            fail(f"{' '.join(command)} --help: exit {result.returncode}")
    finish()


if __name__ == "__main__":
    main()
