"""Output targets: what the tool does with each kind of path it is told to
write to, all made in a temporary folder (never a system device: a named
pipe takes the same path as a device). A regular file is replaced whole
and keeps its mode; a new file gets 0666 less the umask; a missing or
unwritable folder is an error that leaves everything as it was; a named
pipe, /dev/fd/N and "-" are written directly, in order; a symlink stays a
symlink and its target is replaced. A run writes all its outputs or none.
Under an emulator (rarere.exe) only the cases without POSIX file types run."""
import os
import shutil
import stat
import subprocess
import tempfile
import threading
import time

import pytest

from tool_test_support import fresh_dir

BARS = "date,open,high,low,close\n" + "".join(
    f"2020-01-{d:02d},{10 + d % 3},{12 + d % 4},{9 - d % 2},{10.5 + d % 5}\n" for d in range(1, 29))
NEGATIVE = BARS + "2020-01-29,1,2,-1,0.5\n"  # a negative low: no logarithmic chart
OLD = "old content\n"


def tool(args, *command, umask=None, as_user=None, pass_fds=(), program=None):
    def prepare():
        if umask is not None:
            os.umask(umask)
        if as_user is not None:
            os.setgid(as_user)
            os.setuid(as_user)
    prefix = [args.emulator] if args.emulator else []
    return subprocess.run(prefix + [program or args.tool] + [str(c) for c in command], capture_output=True,
                          text=True, timeout=120, preexec_fn=prepare, pass_fds=pass_fds)


def leftovers(folder):
    return [f for f in os.listdir(folder) if ".rarere-" in f]


def content(path):
    with open(path) as f:
        return f.read()


def check(result, code, folder, pieces=()):
    assert result.returncode == code and all(p in result.stderr for p in pieces), \
        f"exit {result.returncode} (expected {code}), stderr {result.stderr.strip()!r}, expected {list(pieces)}"
    if code == 2:
        assert "\n" not in result.stderr.strip(), f"the error takes more than one line: {result.stderr!r}"
    assert not leftovers(folder), f"temporary files left: {leftovers(folder)}"


@pytest.fixture
def bars(args, work):
    """The bars, the bars with a negative low, and the engine's CSV of the bars."""
    paths = os.path.join(work, "bars.csv"), os.path.join(work, "negative.csv")
    for path, text in zip(paths, (BARS, NEGATIVE)):
        with open(path, "w") as f:
            f.write(text)
    reference = os.path.join(work, "reference.csv")
    result = tool(args, "engine", paths[0], "-o", reference)
    assert result.returncode == 0, f"reference run: {result.stderr}"
    expected = content(reference)
    os.remove(reference)
    return paths[0], paths[1], expected


@pytest.fixture
def posix(args):
    if args.emulator:
        pytest.skip("POSIX file types: the native tool only")


@pytest.fixture
def existing(work):
    path = os.path.join(work, "existing.csv")
    with open(path, "w") as f:
        f.write(OLD)
    os.chmod(path, 0o640)
    return path


def test_regular_file_replaced_whole_keeping_its_mode(args, work, bars, existing):
    check(tool(args, "engine", bars[0], "-o", existing), 0, work)
    assert content(existing) == bars[2], "not replaced by the CSV"
    if not args.emulator:
        assert stat.S_IMODE(os.stat(existing).st_mode) == 0o640


def test_new_file_gets_0666_less_the_umask(args, work, bars):
    new = os.path.join(work, "new.csv")
    check(tool(args, "engine", bars[0], "-o", new, umask=0o027), 0, work)
    assert os.path.exists(new) and content(new) == bars[2], "not written"
    if not args.emulator:
        assert stat.S_IMODE(os.stat(new).st_mode) == 0o640


# name, the target below the work folder (EXISTING: the existing file), pieces of the error
UNWRITABLE = [
    ("missing folder", ["no-such-folder", "out.csv"], ["does not exist"]),
    ("folder is a file", ["EXISTING", "out.csv"], ["is not a folder"]),
    ("a folder as output", [], ["it is a folder"]),
]


@pytest.mark.parametrize("name, parts, pieces", UNWRITABLE, ids=[case[0] for case in UNWRITABLE])
def test_unwritable_target_is_an_error_that_makes_nothing(args, work, bars, existing, name, parts, pieces):
    target = os.path.join(work, *[existing if p == "EXISTING" else p for p in parts])
    check(tool(args, "engine", bars[0], "-o", target), 2, work, pieces)
    assert not os.path.exists(os.path.join(work, "no-such-folder")), "the missing folder was created"
    assert content(existing) == OLD


def test_stdout_holds_the_csv_alone(args, work, bars):
    result = tool(args, "engine", bars[0], "-o", "-", "--summary")
    check(result, 0, work)
    assert result.stdout == bars[2] and "bars" in result.stderr, f"summary on stderr {result.stderr[:80]!r}"


def test_all_outputs_or_none(args, work, bars, existing):
    """The chart fails (no logarithmic axis for a negative low), so neither
    the existing CSV nor the new chart changes."""
    chart = os.path.join(work, "never.svg")
    result = tool(args, "engine", bars[1], "-o", existing, "--chart", chart, "--log")
    check(result, 2, work, ["logarithmic"])
    assert content(existing) == OLD and not os.path.exists(chart), "the CSV was replaced or the chart made"


def test_one_path_for_two_outputs(args, work, bars, existing):
    check(tool(args, "engine", bars[0], "-o", existing, "--chart", existing), 2, work, ["named for two outputs"])
    assert content(existing) == OLD


def test_failing_second_rename_puts_the_first_back(args, work, bars, existing):
    """All or none at the last step: the CSV's rename succeeds and the
    chart's fails (its target became a non-empty folder while the tool read
    the bars from stdin), so the CSV's old content must come back."""
    chart = os.path.join(work, "chart.svg")
    with open(chart, "w") as f:
        f.write(OLD)
    prefix = [args.emulator] if args.emulator else []
    process = subprocess.Popen(prefix + [args.tool, "engine", "-", "-o", existing, "--chart", chart],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while len(leftovers(work)) < 2 and time.monotonic() < deadline:
        time.sleep(0.01)  # both outputs staged: the tool now reads stdin
    os.remove(chart)
    os.makedirs(os.path.join(chart, "inside"))
    with open(bars[0]) as f:
        _, err = process.communicate(f.read(), timeout=120)
    check(subprocess.CompletedProcess(process.args, process.returncode, "", err), 2, work,
          [chart, "cannot replace it with the finished file"])
    assert content(existing) == OLD, "the CSV was replaced"
    assert os.path.isdir(os.path.join(chart, "inside")), "the folder at the chart's target was changed"


def test_named_pipe_written_in_place(args, work, bars, posix):
    """A named pipe with a reader: written in place, still a pipe afterwards."""
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(content(fifo)))
    reader.start()
    result = tool(args, "engine", bars[0], "-o", fifo)
    reader.join(timeout=60)
    check(result, 0, work)
    assert received == [bars[2]], f"received {len(received[0]) if received else 'nothing'} characters"
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode), "no longer a pipe"


def test_dev_fd_written_in_order(args, work, bars, posix):
    """/dev/fd/N: the descriptor the tool was given, written in order."""
    read_end, write_end = os.pipe()
    result = tool(args, "engine", bars[0], "-o", f"/dev/fd/{write_end}", pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        got = f.read()
    check(result, 0, work)
    assert got == bars[2], f"got {len(got)} characters of {len(bars[2])}"


def test_stdout_closed_early_leaves_no_chart(args, work):
    """The reader of stdout goes away early (`| head`): the run ends quietly
    with status 0, as the other commands of a pipeline do, and its chart,
    ready before the CSV, is not left behind. The sample's CSV is larger
    than a pipe holds."""
    chart = os.path.join(work, "unread.svg")
    prefix = [args.emulator] if args.emulator else []
    process = subprocess.Popen(prefix + [args.tool, "engine", args.sample, "-o", "-", "--chart", chart],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    process.stdout.read(10)
    process.stdout.close()
    err = process.stderr.read().decode()
    process.wait(timeout=60)
    assert process.returncode == 0 and err == "" and not os.path.exists(chart) and not leftovers(work), \
        f"exit {process.returncode}, stderr {err!r}, chart left {os.path.exists(chart)}, temporaries {leftovers(work)}"


# How an output may name the bar file it is made from: the tool refuses
# each before reading, whatever the spelling.
SAME_AS_INPUT = {
    "same name": lambda work, bars: bars,
    "through ..": lambda work, bars: os.path.join(work, "..", os.path.basename(work), os.path.basename(bars)),
    "symlink": lambda work, bars: os.symlink(bars, os.path.join(work, "link.csv")) or os.path.join(work, "link.csv"),
    "hard link": lambda work, bars: os.link(bars, os.path.join(work, "hard.csv")) or os.path.join(work, "hard.csv"),
}
SAME_AS_INPUT_RUNS = {
    "engine": lambda bars, out: ["engine", bars, "--chart", out],
    "call": lambda bars, out: ["call", "MYMACLOSE", "--arg1", "3", bars, "-o", out],
    "scan": lambda bars, out: ["scan", bars, "-o", out],
}


@pytest.mark.parametrize("command", sorted(SAME_AS_INPUT_RUNS))
@pytest.mark.parametrize("spelling", sorted(SAME_AS_INPUT))
def test_output_that_is_the_input_is_refused(args, work, bars, spelling, command):
    if args.emulator and "link" in spelling:
        pytest.skip("links: the native tool only")
    out = SAME_AS_INPUT[spelling](work, bars[0])
    check(tool(args, *SAME_AS_INPUT_RUNS[command](bars[0], out)), 2, work,
          ["is the bar file", "name another file for the output"])
    assert content(bars[0]) == BARS, "the bar file was changed"


def test_symlink_stays_and_its_target_is_replaced(args, work, bars, posix):
    """A symlink to a file: the link stays, its target is replaced and keeps its mode."""
    target = os.path.join(work, "linked.csv")
    link = os.path.join(work, "link.csv")
    with open(target, "w") as f:
        f.write(OLD)
    os.chmod(target, 0o600)
    os.symlink("linked.csv", link)
    check(tool(args, "engine", bars[0], "-o", link), 0, work)
    assert os.path.islink(link) and os.readlink(link) == "linked.csv", "the link was not kept"
    assert content(target) == bars[2], "the target was not replaced"
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600


def test_read_only_folder_is_an_error(args, bars, posix):
    """A folder that cannot be written to. Tests run as root, whom no mode
    stops: the tool then runs as nobody, for whom the folder is read-only.
    nobody may not reach into the checkout (a private temporary folder, a
    home), so the tool, its bars and the folder sit in one anyone may enter."""
    stage = tempfile.mkdtemp(prefix="rarere-output-")
    try:
        os.chmod(stage, 0o755)
        program = shutil.copy2(args.tool, os.path.join(stage, "rarere"))
        staged_bars = shutil.copy(bars[0], os.path.join(stage, "bars.csv"))
        locked = fresh_dir(os.path.join(stage, "locked"))
        inside = os.path.join(locked, "out.csv")
        with open(inside, "w") as f:
            f.write(OLD)
        os.chmod(inside, 0o666)
        os.chmod(locked, 0o555)
        result = tool(args, "engine", staged_bars, "-o", inside, program=program,
                      as_user=65534 if os.geteuid() == 0 else None)
        os.chmod(locked, 0o755)
        check(result, 2, locked, [inside, "cannot write a new file in the folder"])
        assert content(inside) == OLD, "the file was changed"
    finally:
        shutil.rmtree(stage, ignore_errors=True)
