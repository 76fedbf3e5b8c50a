"""Bar files as people have them: each fixture is read through
`call MYMACLOSE --arg1 1` (a one-bar average gives the closes back, in the
order the module got them) and must give the labels and closes listed, or
be refused with the place and the words listed; warnings go to stderr."""
import csv
import os
import subprocess

import pytest

from tool_test_support import read_csv, run

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
CLOSES = ["call", "MYMACLOSE", "--arg1", "1"]

# name, fixture, command before the file, extra options after it, expected
# rows of the CSV (None: the command must fail), pieces of stderr
CASES = [
    ("rfc4180 quoting, BOM, CRLF", "quoted_crlf.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"],
      ["2024-01-05", "12.75"]], []),
    ("a thousands separator is one cell, quoted whole", "thousands.csv", CLOSES, [], None,
     ["line 3", "column 'Close' (5)", "'1,000.00' is not a number", "thousands"]),
    ("web-finance nulls skipped with one warning", "web_finance.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-04", "11.25"], ["2024-01-08", "12"]],
     ["warning", "2 rows skipped", "the first at line 3"]),
    ("some prices missing: the first missing cell", "web_finance_partial.csv", CLOSES, [], None,
     ["line 3", "column 'High' (3)", "'null'", "fill it in or delete the row"]),
    ("semicolons, decimal commas, day-first dates", "european.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["02.01.2024", "104.75"], ["03.01.2024", "105.5"], ["04.01.2024", "106.125"]], []),
    ("decimal comma found after whole first prices", "european_whole.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["02.01.2024", "104"], ["03.01.2024", "105.5"]], []),
    ("--decimal-comma forces it", "european_whole.csv", CLOSES, ["--decimal-comma"],
     [["Date", "MYMACLOSE"], ["02.01.2024", "104"], ["03.01.2024", "105.5"]], []),
    ("a decimal point first, then a comma", "semicolon_mixed_marks.csv", CLOSES, [], None,
     ["line 3", "column 'Close' (4)", "'105,5' is not a number", "--decimal-comma"]),
    ("--decimal-comma refuses a decimal point", "semicolon_mixed_marks.csv", CLOSES, ["--decimal-comma"], None,
     ["line 2", "column 'High' (2)", "'105.5' is not a number"]),
    ("blank lines before the header: skipped, counted", "blank_before_header.csv", CLOSES, [], None,
     ["line 5", "column 'close' (4)", "'x' is not a number"]),
    ("a line of one empty quoted cell before the header: blank", "quoted_blank_before_header.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "11"], ["2024-01-03", "12"]], []),
    ("a quoted file without a final line end: its own line", "quoted_no_final_newline.csv", CLOSES, [], None,
     ["line 3", "column 'close' (4)", "'x' is not a number"]),
    ("tabs, quoted cells and empty ones: no cell lost", "tab_quoted.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "11"], ["2024-01-03", "12"], ["2024-01-04", "13"]], []),
    ("timestamp: ISO 8601 with Z, offsets and fractions", "iso_zoned.csv", CLOSES, [],
     [["timestamp", "MYMACLOSE"], ["2024-01-02T09:30:00Z", "10.5"], ["2024-01-02T10:30:00.250+01:00", "11.25"],
      ["2024-01-02T09:31:00-00:30", "12"]], []),
    ("DateTime with seconds and fractions", "datetime_fraction.csv", CLOSES, [],
     [["DateTime", "MYMACLOSE"], ["2024-01-02 09:30", "10.5"], ["2024-01-02 09:30:15.5", "11.25"],
      ["2024-01-02 09:31:00", "12"]], []),
    ("Unix seconds", "epoch_seconds.csv", CLOSES, [],
     [["time", "MYMACLOSE"], ["1704187800", "10.5"], ["1704187860", "11.25"], ["1704187920", "12"]], []),
    ("Unix milliseconds, newest first: turned around", "epoch_millis.csv", CLOSES, [],
     [["Time", "MYMACLOSE"], ["1704187800000", "10.5"], ["1704187860000", "11.25"], ["1704187920000", "12"]], []),
    ("a date and a time column: joined", "date_and_time.csv", CLOSES, [],
     [["Date Time", "MYMACLOSE"], ["2024-01-02 09:30", "10.5"], ["2024-01-02 09:31", "11.25"],
      ["2024-01-03 09:30", "12"]], []),
    ("a time column with one value: the dates alone", "daily_with_time.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("<DATE>,<TIME> headers, times without colons", "bracketed_compact.csv", CLOSES, [],
     [["<DATE> <TIME>", "MYMACLOSE"], ["20240102 093000", "10.5"], ["20240102 093100", "11.25"],
      ["20240102 093200", "12"]], []),
    ("<DTYYYYMMDD> dates, a time column of one value", "metastock_daily.csv", CLOSES, [],
     [["<DTYYYYMMDD>", "MYMACLOSE"], ["20240102", "10.5"], ["20240103", "11.25"], ["20240104", "12"]], []),
    ("a time of day that is not one", "bad_time.csv", CLOSES, [], None,
     ["line 3", "column 'Time' (2)", "'9h31' is not a time of day"]),
    ("a price beyond single precision", "beyond_float.csv", CLOSES, [], None,
     ["line 3", "column 'High' (2)", "'1e39' is not a number a price can hold", "3.4e38"]),
    ("the same date twice at the start", "repeated_date.csv", CLOSES, [], None,
     ["line 3", "'2024-01-02' after '2024-01-02'", "strictly ascending"]),
    ("29 February of a common year", "bad_calendar.csv", CLOSES, [], None,
     ["line 3", "column 'date' (1)", "'2021-02-29' is not a day of the calendar"]),
    ("close only: an export of closes runs", "close_only.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("close only, first: an empty close is a skipped row", "close_first_empty.csv", CLOSES, [],
     [["bar", "MYMACLOSE"], ["0", "10.5"], ["1", "11.25"], ["2", "12"]],
     ["warning", "2 rows skipped", "the first at line 3"]),
    ("close only: FORCAST of the closes runs", "close_only.csv",
     ["call", "FORCAST", "--arg1", "close", "--arg2", "2"], [],
     [["Date", "FORCAST"], ["2024-01-02", ""], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("close only: the engine needs high and low", "close_only.csv", ["engine"], [], None,
     ["the engine (FORZQ2) needs high and low"]),
    ("close only: a series of the highs needs them", "close_only.csv",
     ["call", "MYMAVAR", "--arg1", "high", "--arg2", "2"], [], None, ["needs high and low"]),
    ("close only: an accessor runs the engine", "close_only.csv", ["call", "ZQ_UPP"], [], None,
     ["ZQ_UPP (the engine) needs high and low"]),
    ("a date column under another name: numbered bars, a warning", "unnamed_date.csv", CLOSES, [],
     [["bar", "MYMACLOSE"], ["0", "10.5"], ["1", "11.25"], ["2", "12"]],
     ["warning", "column 'Datum' (1) holds dates (2024-01-02)", "name it date"]),
    ("suspect bars kept, one warning a kind", "odd_prices.csv", CLOSES, [],
     [["date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "-1.5"], ["2024-01-04", "11"],
      ["2024-01-05", "13"], ["2024-01-08", "11"], ["2024-01-09", "11"]],
     ["2 bars with a zero or negative price", "the first at line 3", "2 bars with the high below the low",
      "the first at line 4", "1 bar with the close outside high to low (kept as they are), at line 5"]),
]


def test_quoted_across_stretches(args, work):
    """A file of a few megabytes, read in stretches side by side, whose
    quoted notes hold line breaks, separators and doubled quotes: the same
    bars as the file without the notes, and a fault reported at its own
    line, counted with the breaks inside quotes."""
    out = work
    random_notes = ["", "", "", "a \"quoted\" word", "two\nlines", "comma, inside", "\n\n", "x\"\"y"]
    day = 86400
    rows = []
    for i in range(40000):
        close = 100 + (i * 7919 % 101) / 8
        rows.append([f"{1704187800 + i * day // 24}", f"{close + 1}", f"{close - 1}", f"{close}",
                     random_notes[i * 31 % len(random_notes)]])
    noted, plain = os.path.join(out, "noted.csv"), os.path.join(out, "plain.csv")
    with open(noted, "w", newline="") as f, open(plain, "w", newline="") as g:
        w, v = csv.writer(f, quoting=csv.QUOTE_ALL), csv.writer(g)
        w.writerow(["time", "high", "low", "close", "note"])
        v.writerow(["time", "high", "low", "close"])
        for row in rows:
            w.writerow(row)
            v.writerow(row[:4])
    a, b = os.path.join(out, "noted.out.csv"), os.path.join(out, "plain.out.csv")
    run(args, "engine", noted, "-o", a)
    run(args, "engine", plain, "-o", b)
    with open(a, "rb") as f, open(b, "rb") as g:
        assert f.read() == g.read(), "quoted notes across stretches: not the bars of the file without them"
    with open(noted, newline="") as f:
        text = f.read()
    at = text.index('\r\n"1', len(text) * 3 // 4) + 2  # a row start, not a note's line break
    line = text.count("\n", 0, at) + 1
    cells = text[at:].split(",", 2)
    bad = os.path.join(out, "noted-bad.csv")
    with open(bad, "w", newline="") as f:
        f.write(text[:at] + cells[0] + ',"oops",' + cells[2])
    result = run(args, "engine", bad, "-o", a, check=False)
    assert result.returncode == 2 and f"line {line}: column 'high' (2): 'oops'" in result.stderr, \
        f"{result.stderr.strip()!r}, expected line {line}"


def test_quoted_across_blocks(args, work):
    """A quoted file longer than one read block, whose only fault is on its
    last line: that line is named on one core and on two, however the
    blocks and stretches fall."""
    out = work
    count = 1_300_000  # over 32 MiB, the read block
    path = os.path.join(out, "long-quoted.csv")
    with open(path, "w", newline="") as f:
        f.write("time,high,low,close\r\n")
        f.write("".join(f'"{1704187800 + i * 60}",101,99,"100"\r\n' for i in range(count)))
        f.write(f'"{1704187800 + count * 60}",101,99,"oops"\r\n')
    line = count + 2
    usable = sorted(os.sched_getaffinity(0))
    problems = []
    for cores in ({usable[0]}, set(usable[:2])):
        result = subprocess.run(([args.emulator] if args.emulator else []) +
                                [args.tool, "engine", path, "-o", os.path.join(out, "long.csv")],
                                capture_output=True, text=True, timeout=300,
                                preexec_fn=lambda: os.sched_setaffinity(0, cores))
        if result.returncode != 2 or f"line {line}: column 'close' (4): 'oops'" not in result.stderr:
            problems.append(f"{len(cores)} core(s): {result.stderr.strip()!r}, expected line {line}")
    os.remove(path)
    assert problems == []


@pytest.mark.parametrize("name, fixture, command, extra, rows, pieces", CASES, ids=[case[0] for case in CASES])
def test_bar_file(args, work, name, fixture, command, extra, rows, pieces):
    target = os.path.join(work, "out.csv")
    result = run(args, *command, os.path.join(FIXTURES, fixture), *extra, "-o", target, check=False)
    if rows is None:
        assert result.returncode == 2 and not os.path.exists(target), \
            f"exit {result.returncode} (expected 2, no output)"
    else:
        assert result.returncode == 0, f"exit {result.returncode}: {result.stderr.strip()}"
        assert read_csv(target) == rows
    missing = [p for p in pieces if p not in result.stderr]
    assert not missing, f"stderr {result.stderr.strip()!r} lacks {missing}"
    if rows is not None and not pieces:
        assert "warning" not in result.stderr, f"unexpected warning {result.stderr.strip()!r}"


def test_bars_from_stdin(args, work):
    """'-' reads the bars from stdin; the CSV goes to a file."""
    if args.emulator:
        pytest.skip("stdin is tested with the native tool")
    with open(os.path.join(FIXTURES, "web_finance.csv"), "rb") as f:
        data = f.read()
    target = os.path.join(work, "stdin.csv")
    result = subprocess.run([args.tool, *CLOSES, "-", "-o", target], input=data, capture_output=True,
                            timeout=60)
    assert result.returncode == 0, f"exit {result.returncode}: {result.stderr!r}"
    assert read_csv(target)[1:] == [["2024-01-02", "10.5"], ["2024-01-04", "11.25"], ["2024-01-08", "12"]]
    assert b"stdin" in result.stderr, f"the warning names {result.stderr!r}, not stdin"
