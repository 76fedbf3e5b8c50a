"""Bar files as people have them: each fixture is read through
`call MYMACLOSE --arg1 1` (a one-bar average gives the closes back, in the
order the module got them) and must give the labels and closes listed, or
be refused with the place and the words listed; warnings go to stderr."""
import csv
import os
import subprocess
import time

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
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]],
     ["warning", "column 'Time' (2) is 00:00 on every bar", "the dates alone"]),
    ("<DATE>,<TIME> headers, times without colons", "bracketed_compact.csv", CLOSES, [],
     [["<DATE> <TIME>", "MYMACLOSE"], ["20240102 093000", "10.5"], ["20240102 093100", "11.25"],
      ["20240102 093200", "12"]], []),
    ("<DTYYYYMMDD> dates, a time column of one value", "metastock_daily.csv", CLOSES, [],
     [["<DTYYYYMMDD>", "MYMACLOSE"], ["20240102", "10.5"], ["20240103", "11.25"], ["20240104", "12"]],
     ["warning", "column '<TIME>' (4) is 000000 on every bar"]),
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
] + [
    # Files as traders download and export them.
    ("day-first slashes: a day above 12 tells", "day_first_slashes.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["10/08/2004", "10.5"], ["11/08/2004", "11.25"], ["12/08/2004", "12"],
      ["19/08/2004", "12.5"]], []),
    ("--month-first refuses a day above 12", "day_first_slashes.csv", CLOSES, ["--month-first"], None,
     ["line 5", "column 'Date' (1)", "'19/08/2004' is not a day of the calendar read month/day/year"]),
    ("slashes with no day above 12: refused", "slashes_ambiguous.csv", CLOSES, [], None,
     ["line 2", "'01/02/2024' read as day/month/year or as month/day/year", "--day-first or --month-first"]),
    ("slashes with no day above 12: --day-first", "slashes_ambiguous.csv", CLOSES, ["--day-first"],
     [["Date", "MYMACLOSE"], ["01/02/2024", "10.5"], ["01/03/2024", "11.25"], ["01/04/2024", "12"]], []),
    ("slashes with no day above 12: --month-first", "slashes_ambiguous.csv", CLOSES, ["--month-first"],
     [["Date", "MYMACLOSE"], ["01/02/2024", "10.5"], ["01/03/2024", "11.25"], ["01/04/2024", "12"]], []),
    ("day-first then month-first: refused", "day_month_mixed.csv", CLOSES, [], None,
     ["line 4", "'01/15/2024' is not a day/month/year date like '13/01/2024' (line 2)"]),
    ("UTF-16 LE with BOM, tab-separated", "unicode_text_le.txt", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("UTF-16 BE with BOM, tab-separated", "unicode_text_be.txt", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("Close/Last, $ prices, MM/DD/YYYY, newest first", "download_newest_first.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["01/12/2021", "128.8"], ["01/13/2021", "130.89"], ["01/14/2021", "128.91"]], []),
    ("12-hour times", "twelve_hour.csv", CLOSES, [],
     [["Date Time", "MYMACLOSE"], ["2021-01-04 09:30 AM", "10.5"], ["2021-01-04 12:00 PM", "11.25"],
      ["2021-01-04 4:00 PM", "12"]], []),
    ("text months: Jan 04, 2021", "text_months.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["Jan 04, 2021", "10.5"], ["Jan 05, 2021", "11.25"], ["Feb 01, 2021", "12"]], []),
    ("text months: 04-Jan-2021", "text_months_dashed.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["04-Jan-2021", "10.5"], ["05-Jan-2021", "11.25"], ["01-Feb-2021", "12"]], []),
    ("a trailing Ctrl-Z", "ctrl_z_end.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("carriage returns alone as line ends", "cr_line_ends.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]], []),
    ("a footer line after the bars: skipped, a warning", "footer_line.csv", CLOSES, [],
     [["Date", "MYMACLOSE"], ["2024-01-02", "10.5"], ["2024-01-03", "11.25"], ["2024-01-04", "12"]],
     ["warning", "line 5, after the last bar, has no price cells: skipped as a footer"]),
    ("a line of text before a bar: refused at its line", "footer_then_bar.csv", CLOSES, [], None,
     ["line 3", "column 'High' (2): missing (the line has 1 cell)"]),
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


def test_day_first_across_stretches(args, work):
    """One-minute bars written day/month/year, whose first twelve days read
    either way round, parsed in stretches side by side: the day above 12
    in a later stretch settles the order, and the closes are those of the
    same bars with ISO dates. A month-first date after it is refused at its
    line, naming the line that settled the order."""
    start, days = 1709251200, 20  # 2024-03-01
    rows = []
    for minute in range(days * 1440):
        t = time.gmtime(start + minute * 60)
        close = 100 + (minute * 7919 % 101) / 8
        rows.append((time.strftime("%d/%m/%Y %H:%M", t), time.strftime("%Y-%m-%d %H:%M", t), close))
    day_first, iso = os.path.join(work, "day-first.csv"), os.path.join(work, "iso.csv")
    for path, k in ((day_first, 0), (iso, 1)):
        with open(path, "w") as f:
            f.write("Date,High,Low,Close\n" + "".join(f"{r[k]},{r[2] + 1},{r[2] - 1},{r[2]}\n" for r in rows))
    a, b = os.path.join(work, "a.csv"), os.path.join(work, "b.csv")
    run(args, *CLOSES, day_first, "-o", a)
    run(args, *CLOSES, iso, "-o", b)
    got, expected = read_csv(a), read_csv(b)
    assert [row[1] for row in got] == [row[1] for row in expected] and got[1][0] == "01/03/2024 00:00"
    settled = 12 * 1440 + 2  # the line of 13/03/2024 00:00
    late = len(rows) - 5
    with open(day_first) as f:
        lines = f.read().split("\n")
    lines[late] = "03/19/2024 23:55" + lines[late][len("19/03/2024 23:55"):]
    with open(day_first, "w") as f:
        f.write("\n".join(lines))
    result = run(args, *CLOSES, day_first, "-o", a, check=False)
    assert result.returncode == 2 and (f"line {late + 1}: column 'Date' (1): '03/19/2024 23:55' is not a "
                                       f"day/month/year date like '13/03/2024 00:00' (line {settled})"
                                       in result.stderr), result.stderr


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
