"""Bars are put oldest-first whatever the label format: each file below is
written newest-first, and the tool must hand the module the bars in time
order (a 1-bar average of the close gives the closes back in that order)."""
import os

import pytest

from tool_test_support import read_csv, run

# name, header label column, labels in time order (across month and year
# ends, where text order and time order part)
CASES = [
    ("iso", "date", ["2019-12-31", "2020-01-02", "2020-10-01"]),
    ("iso_time", "Date", ["2020-01-02 09:30", "2020-01-02 09:31:30", "2020-01-02T10:00"]),
    ("slashes_year_first", "date", ["2019/12/31", "2020/1/2", "2020/10/1"]),
    ("compact", "DATE", ["20191231", "20200102", "20201001"]),
    ("month_first", "date", ["12/31/2019", "1/2/2020", "10/1/2020"]),
    ("day_first", "date", ["31.12.2019", "2.1.2020", "1.10.2020"]),
    ("time_only", "time", ["9:30", "9:45", "10:05"]),
    ("unix_time", "time", ["999999999", "1000000000", "1600000000"]),
]
CLOSES = ["10.5", "11.25", "9.75"]


@pytest.mark.parametrize("name, column, labels", CASES, ids=[case[0] for case in CASES])
def test_newest_first_is_turned_round(args, work, name, column, labels):
    wrong = []
    for separator in (",", ";", "\t"):
        path = os.path.join(work, f"{name}-{ord(separator)}.csv")
        rows = [separator.join([label, "12", "9", close]) for label, close in zip(labels, CLOSES)]
        with open(path, "w") as f:
            f.write(separator.join([column, "high", "low", "close"]) + "\n" + "\n".join(rows[::-1]) + "\n")
        out = path + ".out"
        run(args, "call", "MYMACLOSE", "--arg1", "1", path, "-o", out)
        got = read_csv(out)
        expected = [[column, "MYMACLOSE"]] + [[label, close] for label, close in zip(labels, CLOSES)]
        if got != expected:
            wrong.append(f"{separator!r}: {got}, expected {expected}")
    assert wrong == []
