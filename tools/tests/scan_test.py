"""scan over a folder of copies and variants of the sample gives, file by
file, what engine gives on each, with one worker and with four; a file that
cannot be read gets its error line, and the others are still reported."""
import argparse
import os

from tool_test_support import fail, finish, fresh_dir, parse_common, read_csv, run


def write(path, lines):
    with open(path, "w", newline="") as f:
        f.write("".join(lines))


def make_variants(sample, folder):
    with open(sample, newline="") as f:
        lines = f.read().splitlines(keepends=True)
    header, rows = lines[0], lines[1:]
    write(os.path.join(folder, "copy.csv"), lines)
    write(os.path.join(folder, "newest-first.csv"), [header] + rows[::-1])
    # Semicolons, columns in another order and case, an extra column.
    names = header.strip().split(",")
    order = [4, 3, 0, 2, 5, 1]
    def reorder(line):
        cells = line.strip().split(",")
        return ";".join(cells[k] for k in order) + "\r\n"
    write(os.path.join(folder, "semicolons.csv"),
          [";".join(names[k].upper() for k in order) + "\r\n"] + [reorder(r) for r in rows])
    write(os.path.join(folder, "first-500.csv"), [header] + rows[:500])
    write(os.path.join(folder, "first-3.csv"), [header] + rows[:3])
    write(os.path.join(folder, "tabs.txt"), [line.replace(",", "\t") for line in lines[:700]])
    # Cut in the middle of a line: not readable.
    cut = "".join([header] + rows[:300])
    write(os.path.join(folder, "cut-short.csv"), [cut + rows[300][:14]])
    return ["copy", "newest-first", "semicolons", "first-500", "first-3", "tabs"], "cut-short"


def expected_row(args, path, work):
    out = os.path.join(work, os.path.basename(path) + ".engine.csv")
    run(args, "engine", path, "-o", out)
    table = read_csv(out)
    col = {h: i for i, h in enumerate(table[0])}
    rows = table[1:]
    n = len(rows)
    p1 = [r[col["P1"]] for r in rows]
    since = ""
    for k in range(n - 1, 0, -1):
        if p1[k - 1] == "":
            break
        if p1[k] != p1[k - 1]:
            since = str(n - 1 - k)
            break
    last = rows[-1]
    regime = {"1": "long", "0": "flat", "": ""}[last[col["P1"]]]
    return [str(n), last[0], last[col["close"]], regime, since, last[col["UPP"]], last[col["UDD"]], ""]


def main():
    args = parse_common(argparse.ArgumentParser()).parse_args()
    work = fresh_dir(args.work)
    folder = fresh_dir(os.path.join(work, "bars"))
    good, bad = make_variants(args.sample, folder)
    files = {name: os.path.join(folder, name + (".txt" if name == "tabs" else ".csv")) for name in good}
    expected = {name: expected_row(args, path, work) for name, path in files.items()}
    if expected["copy"] != expected["newest-first"] or expected["copy"] != expected["semicolons"]:
        fail(f"variants of the sample differ: {expected}")

    outputs = []
    for jobs in ("1", "4"):
        out = os.path.join(work, f"scan-{jobs}.csv")
        result = run(args, "scan", folder, "--jobs", jobs, "-o", out, check=False)
        if result.returncode != 1:
            fail(f"--jobs {jobs}: exit {result.returncode}, expected 1 (one file unreadable)")
        if f"{bad}.csv: line 302" not in result.stderr or "column 'high'" not in result.stderr:
            fail(f"--jobs {jobs}: no clear error for {bad}: {result.stderr!r}")
        if "security" not in result.stdout or "newest-first" not in result.stdout:
            fail(f"--jobs {jobs}: no table on stdout")
        table = read_csv(out)
        got = {r[0]: r[1:] for r in table[1:]}
        for name in good:
            if got.get(name) != expected[name]:
                fail(f"--jobs {jobs}: {name}: scan {got.get(name)}, engine {expected[name]}")
        if bad not in got or got[bad][-1] == "":
            fail(f"--jobs {jobs}: no error row for {bad}")
        # Fresh changes first, files without a change after them, failures last.
        order = [r[0] for r in table[1:]]
        since = table[0].index("bars_since_change")
        ranks = [(r[0] == bad, r[since] == "", int(r[since]) if r[since] else 0) for r in table[1:]]
        if ranks != sorted(ranks):
            fail(f"--jobs {jobs}: rows not in report order: {order}")
        with open(out, "rb") as f:
            outputs.append(f.read())
    if len(outputs) == 2 and outputs[0] != outputs[1]:
        fail("--jobs 1 and --jobs 4 wrote different tables")

    # Files named one by one, and one that does not exist.
    out = os.path.join(work, "named.csv")
    missing = os.path.join(folder, "absent.csv")
    result = run(args, "scan", files["copy"], missing, "-o", out, check=False)
    table = read_csv(out) if os.path.exists(out) else []
    if result.returncode != 1 or "absent.csv: cannot open" not in result.stderr or len(table) != 3:
        fail(f"named files: exit {result.returncode}, {result.stderr!r}, {len(table)} rows")
    finish()


if __name__ == "__main__":
    main()
