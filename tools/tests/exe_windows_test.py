"""rarere.exe where a Windows user lives, under Wine: names with accents, €,
CJK characters and spaces in folders and files for every subcommand, -o,
--chart and --module (the same bytes as the native tool on the same names);
a big file in a large address space, damaged padding and a file of zeros
with the native tool's message; --version with --module; the DLL load
errors explained; scan --recursive with files of the same name.

Options: --exe, --emulator, --native, --dll, --sample, --tmp and
--needs-absent-dll. RARERE_BIG_TESTS=1 adds the slow cases: the
14,000,000-bar engine CSV compared byte for byte, and a file too big for
the exe's address space."""
import os
import pathlib
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import time
import unicodedata

import pytest

BIG = os.environ.get("RARERE_BIG_TESTS") == "1"
MAKE_BARS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "make_bars.py")


@pytest.fixture
def tmp(work):
    return pathlib.Path(work)


def run(args, program, argv, cwd, timeout=300):
    command = ([args.emulator, args.exe] if program == "exe" else [args.native]) + [str(a) for a in argv]
    result = subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"), \
        result.stderr.decode("utf-8").replace("\r\n", "\n")


# Folder and file names a user's disk holds.
NAMES = {
    "accents": ("Münch", "Bäckerei Rück.csv"),
    "euro": ("€uro Fonds", "€uro Index.csv"),
    "cjk": ("日本株", "東京 電力.csv"),
    "spaces": ("Aktien und Anleihen", "Société Nouvelle.csv"),
}

# Each subcommand with its outputs; {bars} is the file, {folder} its folder,
# {out} a file beside it whose name repeats the case's characters.
RUNS = {
    "engine": ["engine", "{bars}", "-o", "{out}.csv", "--chart", "{out}.svg"],
    "engine-summary": ["engine", "{bars}", "--summary", "--changes", "-o", "{out}.csv"],
    "call": ["call", "FORCAST", "--arg1", "close", "--arg2", "10", "{bars}", "-o", "{out}.csv"],
    "scan": ["scan", "{folder}", "-o", "{out}.csv"],
    "module": ["engine", "{bars}", "--module", "{dll}", "-o", "{out}.csv"],
}


def tree(sample, root, folder, file):
    """The sample under root/folder/file, a second security beside it."""
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    shutil.copy(sample, os.path.join(root, folder, file))
    with open(sample) as f:
        lines = f.readlines()
    with open(os.path.join(root, folder, "ß " + file), "w") as f:
        f.writelines(lines[:600])


@pytest.mark.parametrize("run_name", sorted(RUNS))
@pytest.mark.parametrize("case", sorted(NAMES))
def test_non_ascii_names_give_the_native_bytes(args, tmp, case, run_name):
    folder, file = NAMES[case]
    outputs = {}
    for program in ("native", "exe"):
        root = tmp / program
        tree(args.sample, root, folder, file)
        dll = os.path.join(folder, "Plug-ins € 日本", "RARere.dll")
        if program == "exe":
            os.makedirs(root / os.path.dirname(dll))
            shutil.copy(args.dll, root / dll)
        stem = os.path.join(folder, "Résultat € " + os.path.splitext(file)[0])
        argv = [a.format(bars=os.path.join(folder, file), folder=folder, out=stem, dll=dll) for a in RUNS[run_name]]
        if program == "native" and "--module" in argv:
            k = argv.index("--module")
            del argv[k:k + 2]
        code, out, err = run(args, program, argv, root)
        assert code == 0, f"{program}: {err}"
        written = {ext: (root / (stem + ext)).read_bytes() for ext in (".csv", ".svg") if (root / (stem + ext)).exists()}
        outputs[program] = (written, out, err)
    assert outputs["exe"] == outputs["native"]
    # The name reaches the chart's title and the scan's rows as written.
    written = outputs["exe"][0]
    if run_name in ("engine", "scan"):
        assert file[:-4].encode() in written[".svg" if run_name == "engine" else ".csv"]


@pytest.mark.parametrize("case", sorted(NAMES))
def test_messages_show_names_as_written(args, tmp, case):
    folder, file = NAMES[case]
    os.makedirs(tmp / folder)
    missing = os.path.join(folder, "nicht " + file)
    code, out, err = run(args, "exe", ["engine", missing, "-o", os.path.join(folder, "o.csv")], tmp)
    assert code == 2 and err == f"rarere: {missing}: cannot open: No such file or directory\n"
    code, out, err = run(args, "exe", ["engine", folder], tmp)
    assert code == 2 and err.startswith(f"rarere: {folder}: this is a folder")


@pytest.mark.parametrize("case", sorted(NAMES))
def test_an_output_of_such_a_name_is_replaced_whole(args, tmp, case):
    folder, file = NAMES[case]
    tree(args.sample, tmp, folder, file)
    out = os.path.join(folder, "Prognose " + file)
    for export, arguments in (("MYMACLOSE", ["--arg1", "5"]), ("FORCAST", ["--arg1", "close", "--arg2", "5"])):
        code, _, err = run(args, "exe", ["call", export, *arguments, os.path.join(folder, file), "-o", out], tmp)
        assert code == 0, err
        assert (tmp / out).read_text().startswith(f"date,{export}\n")
    assert sorted(os.listdir(tmp / folder)) == sorted([file, "ß " + file, "Prognose " + file])


def on_console(args, argv, cwd):
    """What a console shows of the exe's output: run on a pseudo-terminal,
    which Wine makes the program's console, without the cursor sequences."""
    command = " ".join(shlex.quote(str(a)) for a in [args.emulator, args.exe] + argv)
    result = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=cwd, capture_output=True, timeout=120,
                            stdin=subprocess.DEVNULL)
    text = re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", result.stdout).decode("utf-8", "replace")
    return re.sub(r"\s+", " ", text)


@pytest.mark.skipif(shutil.which("script") is None, reason="no script(1) to make a pseudo-terminal")
@pytest.mark.parametrize("case", sorted(NAMES))
def test_a_console_shows_names_as_written(args, tmp, case):
    folder, file = NAMES[case]
    tree(args.sample, tmp, folder, file)
    missing = os.path.join(folder, "nicht " + file)
    assert f"rarere: {missing}: cannot open" in on_console(args, ["engine", missing], tmp)
    assert f"ß {file[:-4]} 599 " in on_console(args, ["scan", folder], tmp)


def write_pe_machine(source, target, machine):
    data = bytearray(open(source, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    struct.pack_into("<H", data, pe + 4, machine)
    open(target, "wb").write(data)


def test_version_reports_the_dll_given_by_module(args, tmp):
    plugins = tmp / "Chart Plug-ins € 日本"
    plugins.mkdir()
    shutil.copy(args.dll, plugins / "RARere.dll")
    for argv in (["--version", "--module", plugins / "RARere.dll"], ["--module", plugins / "RARere.dll", "--version"],
                 ["engine", "x.csv", "--module", plugins / "RARere.dll", "--version"]):
        code, out, err = run(args, "exe", argv, tmp)
        lines = out.splitlines()
        assert code == 0 and len(lines) == 2, err
        assert re.fullmatch(r"rarere \d+\.\d+\.\d+", lines[0])
        assert re.fullmatch(r"RARere\.dll \d+\.\d+\.\d+ \((?:[A-Za-z]:)?\\.*\\Chart Plug-ins € 日本\\RARere\.dll\)", lines[1])
    code, out, err = run(args, "exe", ["--module", plugins / "RARere.dll", "engine", "x.csv"], tmp)
    assert code == 2 and "--version" in err


# What LoadLibrary says, for the DLL each case makes in the folder.
LOAD_ERRORS = {
    "126-missing-file": (None, "cannot load: no such file (Windows error 126); put RARere.dll beside rarere.exe"),
    "126-missing-dependency": ("needs-absent", "cannot load: a DLL it needs is missing (Windows error 126)"),
    "193-64-bit": ("x64", "cannot load: not a 32-bit Windows DLL (Windows error 193): a 64-bit DLL"),
    "193-not-a-dll": ("text", "cannot load: not a 32-bit Windows DLL (Windows error 193)"),
    "folder": ("folder", "cannot load: this is a folder"),
}


@pytest.mark.parametrize("case", sorted(LOAD_ERRORS))
@pytest.mark.parametrize("command", ["version", "engine"])
def test_load_errors_say_why_and_what_to_do(args, tmp, request, case, command):
    kind, message = LOAD_ERRORS[case]
    dll = tmp / "Plug-ins Müller" / "RARere.dll"
    dll.parent.mkdir()
    if kind == "needs-absent":
        shutil.copy(request.config.option.needs_absent_dll, dll)
    elif kind == "x64":
        write_pe_machine(args.dll, dll, 0x8664)
    elif kind == "text":
        dll.write_text("not a DLL\n")
    elif kind == "folder":
        dll.mkdir()
    argv = ["--version", "--module", dll] if command == "version" else ["engine", args.sample, "--module", dll]
    code, out, err = run(args, "exe", argv, tmp)
    assert code == 2
    assert out == ("" if command == "engine" else out.splitlines()[0] + "\n")
    if command == "version":
        assert re.fullmatch(r"rarere \d+\.\d+\.\d+\n", out)
    assert err.startswith("rarere: ") and "Plug-ins Müller\\RARere.dll: " + message in err, err


def test_scan_recursive_names_files_of_the_same_name_by_their_paths(args, tmp):
    outputs = {}
    for program in ("native", "exe"):
        root = tmp / program
        for folder, file in (("Aktien/Europa", "Bäckerei.csv"), ("Aktien/Asien", "Bäckerei.csv"),
                             ("Aktien/Asien/日本", "東京.csv"), ("Aktien", "Index.txt")):
            tree(args.sample, root, folder, file)
        code, out, err = run(args, program, ["scan", "--recursive", "Aktien", "-o", "scan.csv"], root)
        assert code == 0, err
        outputs[program] = ((root / "scan.csv").read_bytes(), out)
        code, flat, err = run(args, program, ["scan", "Aktien"], root)
        assert code == 0 and "東京" not in flat and "Index" in flat
    assert outputs["exe"] == outputs["native"]
    # The table's columns line up on a terminal: CJK characters take two columns.
    table = outputs["exe"][1].splitlines()
    ends = {display_width(line[:re.search(r" \d+ ", line).end() - 1]) for line in table[1:]}
    assert ends == {display_width(table[0][:table[0].index("bars") + 4])}, table
    names = sorted(line.split(",")[0] for line in outputs["exe"][0].decode().splitlines()[1:])
    assert names == sorted(["Asien/Bäckerei", "Europa/Bäckerei", "Asien/ß Bäckerei", "Europa/ß Bäckerei",
                            "東京", "ß 東京", "Index", "ß Index"])


def display_width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def make_bars(path, count):
    subprocess.run([sys.executable, MAKE_BARS, str(count), str(path), "--same-days"], check=True)


def test_exe_is_large_address_aware(args):
    data = open(args.exe, "rb").read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    characteristics = struct.unpack_from("<H", data, pe + 22)[0]
    assert characteristics & 0x20, "IMAGE_FILE_LARGE_ADDRESS_AWARE is not set"


def test_14_million_bars_fit(args, tmp):
    """665 MB of one-minute bars: beyond a 2 GB address space, within 4 GB."""
    bars = tmp / "minutes.csv"
    make_bars(bars, 14_000_000)
    argv = ["engine", bars.name, "-q"] + (["-o", "engine.csv"] if BIG else ["--summary"])
    results = {}
    for program in ("native", "exe"):
        results[program] = run(args, program, argv, tmp)
        if BIG:
            results[program] += ((tmp / "engine.csv").read_bytes(),)
            os.unlink(tmp / "engine.csv")
    bars.unlink()
    assert results["exe"][0] == 0, results["exe"][2]
    assert results["exe"] == results["native"]


@pytest.mark.skipif(not BIG, reason="RARERE_BIG_TESTS=1: a 1.4 GB file")
def test_out_of_memory_says_which_file_and_how_much(args, tmp):
    bars = tmp / "too many.csv"
    make_bars(bars, 26_000_000)
    code, out, err = run(args, "exe", ["engine", bars.name, "-o", "out.csv", "-q"], tmp)
    # scan: that file is one row, the sample still read.
    shutil.copy(args.sample, tmp / "daily.csv")
    scan = run(args, "exe", ["scan", "-j", "1", bars.name, "daily.csv", "-o", "scan.csv", "-q"], tmp)
    bars.unlink()
    rows = {line.split(",")[0]: line for line in (tmp / "scan.csv").read_text().splitlines()[1:]}
    assert scan[0] == 1 and sorted(rows) == ["daily", "too many"] and "out of memory" in rows["too many"], scan
    assert code == 2 and not (tmp / "out.csv").exists()
    assert re.fullmatch(r"rarere: too many\.csv: out of memory after reading \d+ bars.*; a run over them needs "
                        r"about \d+\.\d GB; .*\n", err), err
    assert "bad_alloc" not in err
    # The limit is the 32-bit address space, not the free memory: how many bars fit, and what to do.
    assert "free some memory" not in err and "address space" in err, err
    assert re.search(r"about \d+ million bars fit on 64-bit Windows, about \d+ million bars on 32-bit Windows; "
                     r"run the native 64-bit rarere", err), err


# A header and one bar, then a line of 2 GB of zero bytes (a sparse file);
# a file of zeros.
PADDED = {
    "padded-bar": b"Date,High,Low,Close\n2020-01-02,12,10,11\n",
    "zeros": b"",
}


@pytest.mark.parametrize("case", sorted(PADDED))
def test_damaged_padding_gets_the_native_message(args, tmp, case):
    path = tmp / (case + ".csv")
    path.write_bytes(PADDED[case])
    os.truncate(path, 2_200_000_000)
    results = {program: run(args, program, ["engine", path.name, "-o", "out.csv"], tmp) for program in
               ("native", "exe")}
    assert results["exe"] == results["native"]
    code, out, err = results["exe"]
    assert code == 2 and re.match(rf"rarere: {case}\.csv: line \d+: ", err), err


def pe_resource(data, type_id, name_id=1):
    """The bytes of resource type_id/name_id (first language) of a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)  # the resource directory
    sections = optional + struct.unpack_from("<H", data, pe + 20)[0]
    for k in range(struct.unpack_from("<H", data, pe + 6)[0]):
        _, size, start, _, raw = struct.unpack_from("<8sIIII", data, sections + 40 * k)
        if start <= rva < start + size:
            base = raw + rva - start
            break
    else:
        return None

    def entry(table, wanted):
        named, numbered = struct.unpack_from("<HH", data, base + table + 12)
        for n in range(named + numbered):
            key, offset = struct.unpack_from("<II", data, base + table + 16 + 8 * n)
            if wanted is None or key == wanted:
                return offset & 0x7FFFFFFF
        return None

    level = entry(0, type_id)
    level = level is not None and entry(level, name_id)
    leaf = level and entry(level, None)
    if not leaf:
        return None
    at, size = struct.unpack_from("<II", data, base + leaf)
    return data[raw + at - start:raw + at - start + size]


def test_exe_carries_a_long_path_aware_manifest(args):
    """Resource 1 of type 24 (RT_MANIFEST): Windows' long-path setting then applies to rarere.exe."""
    manifest = pe_resource(open(args.exe, "rb").read(), 24)
    assert manifest is not None, "no application manifest"
    assert re.search(rb"<longPathAware[^>]*>\s*true\s*</longPathAware>", manifest), manifest
    assert b'level="asInvoker"' in manifest


def staged(folder):
    return [f for f in os.listdir(folder) if ".rarere-" in f]


def test_ctrl_c_leaves_no_staged_file(args, tmp):
    """Ctrl+C while the CSV is written: the staged file (hidden while it
    grows) is closed and removed, the old target kept, exit 3. Wine turns
    the SIGINT sent here into the console's Ctrl+C event for the program."""
    bars = tmp / "minutes.csv"
    make_bars(bars, 2_000_000)
    (tmp / "tgt.csv").write_text("old\n")
    process = subprocess.Popen([args.emulator, args.exe, "engine", bars.name, "-o", "tgt.csv", "--chart", "tgt.svg",
                                "-q"], cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not any(f.startswith(".tgt.csv") and (tmp / f).stat().st_size > 1 << 20
                                                  for f in staged(tmp)):
        time.sleep(0.01)
    growing = [f for f in staged(tmp) if f.startswith(".tgt.csv")]
    assert growing, "the CSV was not being written"
    attributes = os.getxattr(tmp / growing[0], "user.DOSATTRIB") if hasattr(os, "getxattr") else b"0x2"
    assert int(attributes.strip(b"\0"), 16) & 0x2, f"the staged file is not hidden: {attributes}"
    os.kill(process.pid, signal.SIGINT)
    _, err = process.communicate(timeout=120)
    assert process.returncode == 3, err
    assert staged(tmp) == [] and (tmp / "tgt.csv").read_text() == "old\n" and not (tmp / "tgt.svg").exists()


# What another program does to the file, and which file it is.
HELD = {"target": ("engine", "SAMPLE", "-o", "HELD"), "input": ("engine", "HELD", "-o", "out.csv")}


@pytest.mark.parametrize("role", sorted(HELD))
def test_a_file_open_in_another_program_is_named_so(args, tmp, role):
    """A file another program keeps open without sharing: the message says
    so (a sharing violation), the old target stays, nothing is left."""
    holder = os.environ.get("RARERE_HOLD_FILE")
    if not holder:
        pytest.skip("RARERE_HOLD_FILE: the program that holds a file")
    shutil.copy(args.sample, tmp / "held.csv")
    before = (tmp / "held.csv").read_bytes()
    hold = subprocess.Popen([args.emulator, holder, "open", "held.csv"], cwd=tmp, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    try:
        assert hold.stdout.readline().strip() == b"held"
        argv = [{"SAMPLE": args.sample, "HELD": "held.csv"}.get(a, a) for a in HELD[role]]
        code, out, err = run(args, "exe", argv, tmp)
    finally:
        hold.stdin.close()
        hold.wait(timeout=60)
    assert code == 2 and "held.csv: " in err and "open in another program (sharing violation)" in err, err
    assert (tmp / "held.csv").read_bytes() == before and staged(tmp) == [] and not (tmp / "out.csv").exists()


@pytest.mark.parametrize("spelling", ["VICTIM.CSV", ".\\sub\\..\\victim.csv"])
def test_an_output_that_is_the_input_in_another_spelling_is_refused(args, tmp, spelling):
    shutil.copy(args.sample, tmp / "victim.csv")
    (tmp / "sub").mkdir()
    code, out, err = run(args, "exe", ["engine", "victim.csv", "-o", spelling], tmp)
    assert code == 2 and "is the bar file victim.csv" in err, err
    assert (tmp / "victim.csv").read_bytes() == open(args.sample, "rb").read() and staged(tmp) == []


def test_version_says_when_the_dll_is_not_rarere(args, tmp):
    """A DLL with a version resource of another product (Windows' own
    version.dll) is named as not RARere, with the exports it lacks."""
    code, out, err = run(args, "exe", ["--version", "--module", "C:\\windows\\system32\\version.dll"], tmp)
    assert code == 2 and re.fullmatch(r"rarere \d+\.\d+\.\d+\n", out), (out, err)
    assert re.search(r"version\.dll: not RARere\.dll: its version resource names the product '[^']+' and it lacks "
                     r"17 of the 17 exports", err), err


def deep_folder(root, length):
    """A folder below root whose whole path holds at least `length` characters."""
    folder = root
    while len(str(folder)) < length:
        folder = folder / ("Kursdaten " * 9).strip()
    folder.mkdir(parents=True)
    return folder


@pytest.mark.parametrize("case", ["folder", "recursive"])
def test_scan_lists_folders_with_long_paths(args, tmp, case):
    """A folder whose full path passes the old 260 characters, named itself
    or found by --recursive 480 characters deep: its files are listed and
    read (the Windows path is Z: and the Unix one, which holds as many)."""
    deep = deep_folder(tmp / "root", 270 if case == "folder" else 480)
    tree(args.sample, deep, "", "Tief.csv")
    shutil.copy(args.sample, tmp / "root" / "Oben.csv")
    argv = ["scan", deep] if case == "folder" else ["scan", "-r", "root"]
    code, out, err = run(args, "exe", argv, tmp)
    assert code == 0, err
    names = sorted(line.split()[0] for line in out.splitlines()[1:])
    assert names == (["Tief", "ß"] if case == "folder" else ["Oben", "Tief", "ß"]), out


@pytest.mark.parametrize("where", ["named", "current folder"])
def test_engine_reads_and_writes_beside_long_paths(args, tmp, where):
    """engine and -o in a folder past the old limit, named in full; or as the
    current folder (Windows starts no program in one past 258 characters:
    one of 248, where the files' relative names reach past the limit): read,
    written, renamed, and scan of it."""
    if where == "named":
        deep = deep_folder(tmp, 300)
    else:
        deep = tmp / ("K" * (248 - len("Z:") - len(str(tmp)) - 1))
        deep.mkdir()
    shutil.copy(args.sample, deep / "bars.csv")
    cwd, folder = (tmp, deep) if where == "named" else (deep, pathlib.Path("."))
    code, out, err = run(args, "exe", ["engine", folder / "bars.csv", "-o", folder / "out.csv"], cwd)
    assert code == 0 and (deep / "out.csv").read_text().startswith("date,"), err
    assert staged(deep) == [] and sorted(os.listdir(deep)) == ["bars.csv", "out.csv"]
    code, out, err = run(args, "exe", ["scan", folder, "-o", folder / "scan.csv"], cwd)
    assert code == 0 and sorted(line.split()[0] for line in out.splitlines()[1:]) == ["bars", "out"], err
