"""Output targets: what the tool does with each kind of path it is told to
write to, all made in a temporary folder (never a system device: a named
pipe takes the same path as a device). A regular file is replaced whole
and keeps its mode; a new file gets 0666 less the umask; a missing or
unwritable folder is an error that leaves everything as it was; a named
pipe, /dev/fd/N and "-" are written directly, in order; a symlink stays a
symlink and its target is replaced. A run writes all its outputs or none.
Under an emulator (rarere.exe) only the cases without POSIX file types run."""
import argparse
import os
import shutil
import stat
import subprocess
import tempfile
import threading

from tool_test_support import fail, finish, fresh_dir, parse_common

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


def reference_csv(args, work, bars):
    path = os.path.join(work, "reference.csv")
    result = tool(args, "engine", bars, "-o", path)
    if result.returncode != 0:
        fail(f"reference run: {result.stderr}")
    with open(path) as f:
        return f.read()


def leftovers(folder):
    return [f for f in os.listdir(folder) if ".rarere-" in f]


def content(path):
    with open(path) as f:
        return f.read()


def check(name, result, code, folder, pieces=()):
    if result.returncode != code or any(p not in result.stderr for p in pieces):
        fail(f"{name}: exit {result.returncode} (expected {code}), stderr {result.stderr.strip()!r}, "
             f"expected {list(pieces)}")
    if "\n" in result.stderr.strip() and code == 2:
        fail(f"{name}: the error takes more than one line: {result.stderr!r}")
    if leftovers(folder):
        fail(f"{name}: temporary files left: {leftovers(folder)}")


def posix_cases(args, work, bars, expected):
    # A named pipe with a reader: written in place, still a pipe afterwards.
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(content(fifo)))
    reader.start()
    result = tool(args, "engine", bars, "-o", fifo)
    reader.join(timeout=60)
    check("named pipe", result, 0, work)
    if received != [expected] or not stat.S_ISFIFO(os.lstat(fifo).st_mode):
        fail(f"named pipe: received {len(received[0]) if received else 'nothing'} characters "
             f"of {len(expected)}, still a pipe: {stat.S_ISFIFO(os.lstat(fifo).st_mode)}")

    # /dev/fd/N: the descriptor the tool was given, written in order.
    read_end, write_end = os.pipe()
    result = tool(args, "engine", bars, "-o", f"/dev/fd/{write_end}", pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        got = f.read()
    check("/dev/fd/N", result, 0, work)
    if got != expected:
        fail(f"/dev/fd/N: got {len(got)} characters of {len(expected)}")

    # The reader of stdout goes away early: the run ends, and its chart,
    # ready before the CSV, is not left behind. The sample's CSV is larger
    # than a pipe holds.
    chart = os.path.join(work, "unread.svg")
    process = subprocess.Popen([args.tool, "engine", args.sample, "-o", "-", "--chart", chart],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process.stdout.read(10)
    process.stdout.close()
    process.wait(timeout=60)
    if process.returncode == 0 or os.path.exists(chart) or leftovers(work):
        fail(f"stdout closed early: exit {process.returncode}, chart left {os.path.exists(chart)}, "
             f"temporaries {leftovers(work)}")

    # A symlink to a file: the link stays, its target is replaced and keeps its mode.
    target = os.path.join(work, "linked.csv")
    link = os.path.join(work, "link.csv")
    with open(target, "w") as f:
        f.write(OLD)
    os.chmod(target, 0o600)
    os.symlink("linked.csv", link)
    result = tool(args, "engine", bars, "-o", link)
    check("symlink", result, 0, work)
    if not os.path.islink(link) or os.readlink(link) != "linked.csv" or content(target) != expected \
            or stat.S_IMODE(os.stat(target).st_mode) != 0o600:
        fail(f"symlink: link kept {os.path.islink(link)}, target replaced {content(target) == expected}, "
             f"mode {oct(stat.S_IMODE(os.stat(target).st_mode))}")

    # A folder that cannot be written to. Tests run as root, whom no mode
    # stops: the tool then runs as nobody, for whom the folder is read-only.
    # nobody may not reach into the checkout (a private temporary folder, a
    # home), so the tool, its bars and the folder sit in one anyone may enter.
    stage = tempfile.mkdtemp(prefix="rarere-output-")
    try:
        os.chmod(stage, 0o755)
        program = shutil.copy2(args.tool, os.path.join(stage, "rarere"))
        staged_bars = shutil.copy(bars, os.path.join(stage, "bars.csv"))
        locked = fresh_dir(os.path.join(stage, "locked"))
        inside = os.path.join(locked, "out.csv")
        with open(inside, "w") as f:
            f.write(OLD)
        os.chmod(inside, 0o666)
        os.chmod(locked, 0o555)
        result = tool(args, "engine", staged_bars, "-o", inside, program=program,
                      as_user=65534 if os.geteuid() == 0 else None)
        check("read-only folder", result, 2, locked, [inside, "cannot write a new file in the folder"])
        if content(inside) != OLD:
            fail("read-only folder: the file was changed")
        os.chmod(locked, 0o755)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def main():
    parser = parse_common(argparse.ArgumentParser())
    args = parser.parse_args()
    work = fresh_dir(args.work)
    bars = os.path.join(work, "bars.csv")
    negative = os.path.join(work, "negative.csv")
    for path, text in ((bars, BARS), (negative, NEGATIVE)):
        with open(path, "w") as f:
            f.write(text)
    expected = reference_csv(args, work, bars)

    # A regular file: replaced whole, keeping its mode.
    existing = os.path.join(work, "existing.csv")
    with open(existing, "w") as f:
        f.write(OLD)
    os.chmod(existing, 0o640)
    result = tool(args, "engine", bars, "-o", existing)
    check("regular file", result, 0, work)
    if content(existing) != expected:
        fail("regular file: not replaced by the CSV")
    if not args.emulator and stat.S_IMODE(os.stat(existing).st_mode) != 0o640:
        fail(f"regular file: mode {oct(stat.S_IMODE(os.stat(existing).st_mode))}, expected 0o640")

    # A new file: created with 0666 less the umask.
    new = os.path.join(work, "new.csv")
    result = tool(args, "engine", bars, "-o", new, umask=0o027)
    check("new file", result, 0, work)
    if not os.path.exists(new) or content(new) != expected:
        fail("new file: not written")
    elif not args.emulator and stat.S_IMODE(os.stat(new).st_mode) != 0o640:
        fail(f"new file: mode {oct(stat.S_IMODE(os.stat(new).st_mode))} with umask 027, expected 0o640")

    # A file in a folder that does not exist, or under a file: an error, nothing made.
    missing = os.path.join(work, "no-such-folder", "out.csv")
    check("missing folder", tool(args, "engine", bars, "-o", missing), 2, work, ["does not exist"])
    if os.path.exists(os.path.dirname(missing)):
        fail("missing folder: it was created")
    under_file = os.path.join(existing, "out.csv")
    check("folder is a file", tool(args, "engine", bars, "-o", under_file), 2, work, ["is not a folder"])
    check("a folder as output", tool(args, "engine", bars, "-o", work), 2, work, ["it is a folder"])

    # "-": the CSV alone on stdout; the summary goes to stderr.
    result = tool(args, "engine", bars, "-o", "-", "--summary")
    check("stdout", result, 0, work)
    if result.stdout != expected or "bars" not in result.stderr:
        fail(f"stdout: CSV on stdout {result.stdout == expected}, summary on stderr {result.stderr[:80]!r}")

    # All or none: the chart fails (no logarithmic axis for a negative low),
    # so neither the existing CSV nor the new chart changes.
    before = content(existing)
    chart = os.path.join(work, "never.svg")
    result = tool(args, "engine", negative, "-o", existing, "--chart", chart, "--log")
    check("chart fails", result, 2, work, ["logarithmic"])
    if content(existing) != before or os.path.exists(chart):
        fail("chart fails: the CSV was replaced or the chart made")
    check("one path twice", tool(args, "engine", bars, "-o", existing, "--chart", existing), 2, work,
          ["named for two outputs"])
    if content(existing) != before:
        fail("one path twice: the file changed")

    if not args.emulator:
        posix_cases(args, work, bars, expected)
    finish()


if __name__ == "__main__":
    main()
