"""scan over a folder of copies and variants of the sample gives, file by
file, what engine gives on each, with one worker and with four; a file that
cannot be read gets its error line, and the others are still reported."""
import datetime
import os
import re
import shutil
import subprocess
import tempfile

import pytest

from tool_test_support import fresh_dir, read_csv, run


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
    # Unix time: the table shows the last bar's date, the CSV the file's label.
    epoch = [header] + [str(int(datetime.datetime.fromisoformat(r.split(",")[0]).replace(
        tzinfo=datetime.timezone.utc).timestamp())) + r[r.index(","):] for r in rows]
    write(os.path.join(folder, "unix-time.csv"), epoch)
    # Cut in the middle of a line: not readable.
    cut = "".join([header] + rows[:300])
    write(os.path.join(folder, "cut-short.csv"), [cut + rows[300][:14]])
    return ["copy", "newest-first", "semicolons", "first-500", "first-3", "tabs", "unix-time"], "cut-short"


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


@pytest.fixture(scope="module")
def variants(args, module_work):
    """The folder of variants, the readable ones by name, the unreadable one,
    and what engine gives on each readable one."""
    folder = fresh_dir(os.path.join(module_work, "bars"))
    good, bad = make_variants(args.sample, folder)
    files = {name: os.path.join(folder, name + (".txt" if name == "tabs" else ".csv")) for name in good}
    expected = {name: expected_row(args, path, module_work) for name, path in files.items()}
    return folder, files, bad, expected


def test_variants_of_the_sample_agree(variants):
    expected = variants[3]
    assert expected["copy"] == expected["newest-first"] == expected["semicolons"], expected


@pytest.mark.parametrize("jobs", ["1", "4"])
def test_scan_gives_what_engine_gives(args, work, variants, jobs):
    folder, files, bad, expected = variants
    out = os.path.join(work, "scan.csv")
    result = run(args, "scan", folder, "--jobs", jobs, "-o", out, check=False)
    assert result.returncode == 1, f"exit {result.returncode}, expected 1 (one file unreadable)"
    assert f"{bad}.csv: line 302" in result.stderr and "column 'high'" in result.stderr, \
        f"no clear error for {bad}: {result.stderr!r}"
    assert "security" in result.stdout and "newest-first" in result.stdout, "no table on stdout"
    unix = [line for line in result.stdout.splitlines() if line.startswith("unix-time ")]
    copy = [line for line in result.stdout.splitlines() if line.startswith("copy ")]
    assert unix and copy and copy[0].split()[2] + " 00:00 UTC" in unix[0], \
        f"the table's last date of Unix time: {unix}, of the sample: {copy}"
    table = read_csv(out)
    got = {r[0]: r[1:] for r in table[1:]}
    wrong = [f"{name}: scan {got.get(name)}, engine {expected[name]}" for name in expected
             if got.get(name) != expected[name]]
    assert wrong == []
    assert bad in got and got[bad][-1] != "", f"no error row for {bad}"
    # Fresh changes first, files without a change after them, failures last.
    since = table[0].index("bars_since_change")
    ranks = [(r[0] == bad, r[since] == "", int(r[since]) if r[since] else 0) for r in table[1:]]
    assert ranks == sorted(ranks), f"rows not in report order: {[r[0] for r in table[1:]]}"


def test_one_worker_and_four_write_the_same_table(args, work, variants):
    folder = variants[0]
    tables = []
    for jobs in ("1", "4"):
        out = os.path.join(work, f"scan-{jobs}.csv")
        run(args, "scan", folder, "--jobs", jobs, "-o", out, check=False)
        with open(out, "rb") as f:
            tables.append(f.read())
    assert tables[0] == tables[1]


def test_files_named_one_by_one(args, work, variants):
    """Files named one by one, and one that does not exist."""
    folder, files = variants[0], variants[1]
    out = os.path.join(work, "named.csv")
    missing = os.path.join(folder, "absent.csv")
    result = run(args, "scan", files["copy"], missing, "-o", out, check=False)
    table = read_csv(out) if os.path.exists(out) else []
    assert result.returncode == 1 and "absent.csv: cannot open" in result.stderr and len(table) == 3, \
        f"exit {result.returncode}, {result.stderr!r}, {len(table)} rows"


def test_same_stem_named_with_extensions(args, work, variants):
    """ABC.csv and ABC.txt in one folder: two rows, each named with its
    extension; a row of a file not read starts where the bars column does
    and widens no column."""
    folder = fresh_dir(os.path.join(work, "stems"))
    with open(args.sample) as f:
        lines = f.readlines()
    write(os.path.join(folder, "ABC.csv"), lines[:40])
    write(os.path.join(folder, "ABC.txt"), lines[:50])
    write(os.path.join(folder, "unreadable name.csv"), ["date,close\n"])
    out = os.path.join(work, "stems.csv")
    result = run(args, "scan", folder, "-o", out, check=False)
    assert result.returncode == 1, result.stderr
    assert sorted(r[0] for r in read_csv(out)[1:]) == ["ABC.csv", "ABC.txt", "unreadable name"]
    table = result.stdout.splitlines()
    bars_end = table[0].index("bars") + len("bars")
    assert [line[:bars_end].split()[-1] for line in table[1:3]] == ["39", "49"], table
    failed = [line for line in table if line.startswith("unreadable name")]
    assert failed and failed[0].index("(not read)") == bars_end - len("bars"), table


@pytest.mark.parametrize("copies", [1, 4], ids=["alone", "in a batch"])
def test_file_too_big_for_memory_is_one_row(args, work, variants, copies):
    """The engine finds no memory for one file's series (a preloaded calloc
    refuses the module's blocks of 64 KiB and more: 20,000 bars need them,
    the sample's 1,047 do not): that file's row says so and how much it
    needs, the others are still reported, exit 1 as for any unreadable file.
    With four files more a worker runs their passes side by side: the batch
    that does not fit runs each file alone."""
    shim = os.environ.get("RARERE_REFUSE_LARGE_CALLOC")
    if args.emulator or not shim:
        pytest.skip("RARERE_REFUSE_LARGE_CALLOC: a preloaded calloc for the native tool")
    big = os.path.join(work, "big.csv")
    write(big, ["high,low,close\n"] + ["2,1,1.5\n"] * 20000)
    others = [variants[1]["copy"]]
    for k in range(2, copies + 1):
        others.append(os.path.join(work, f"copy{k}.csv"))
        shutil.copyfile(others[0], others[-1])
    out = os.path.join(work, "scan.csv")
    result = subprocess.run([args.tool, "scan", "-j", "1", big, *others, "-o", out],
                            capture_output=True, text=True, timeout=120, env=dict(os.environ, LD_PRELOAD=shim))
    rows = {r[0]: r for r in read_csv(out)[1:]}
    names = sorted(os.path.splitext(os.path.basename(f))[0] for f in others)
    assert result.returncode == 1 and sorted(rows) == ["big", *names], (result.returncode, result.stderr)
    for name in names:
        assert rows[name][1:] == variants[3]["copy"], name
    assert re.search(r"big\.csv: out of memory: the engine's run over its 20000 bars needs about \d+\.\d GB",
                     rows["big"][-1]), rows["big"]
    assert "(not read)" in result.stdout and "out of memory" in result.stderr


def test_unreadable_subfolder_is_one_row(args):
    """scan -r over a folder with a subfolder that cannot be listed: that
    folder is one row with its error, the files beside it are still read,
    exit 1. Tests run as root, whom no mode stops: the tool then runs as
    nobody, in a folder anyone may enter."""
    if args.emulator:
        pytest.skip("folder modes: the native tool only")
    stage = tempfile.mkdtemp(prefix="rarere-scan-")
    try:
        os.chmod(stage, 0o755)
        program = shutil.copy2(args.tool, os.path.join(stage, "rarere"))
        root = os.path.join(stage, "root")
        os.makedirs(os.path.join(root, "closed"))
        shutil.copy(args.sample, os.path.join(root, "open.csv"))
        shutil.copy(args.sample, os.path.join(root, "closed", "hidden.csv"))
        os.chmod(root, 0o755)
        os.chmod(os.path.join(root, "closed"), 0o000)

        def as_nobody():
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
        result = subprocess.run([program, "scan", "-r", root], capture_output=True, text=True, timeout=120,
                                preexec_fn=as_nobody)
        os.chmod(os.path.join(root, "closed"), 0o755)
        assert result.returncode == 1, result.stderr
        rows = {line.split()[0]: line for line in result.stdout.splitlines()[1:]}
        assert sorted(rows) == ["closed", "open"] and "(not read)" in rows["closed"], result.stdout
        assert "closed: cannot list the folder: Permission denied" in result.stderr, result.stderr
    finally:
        shutil.rmtree(stage, ignore_errors=True)
