"""rarere.exe through the real RARere.dll under Wine writes byte for byte
what the native tool writes: engine (with the DLL found beside the program
and given by --module), calls of several exports, and scan. The native
tool is run here, so the order in which the builds' tests run does not matter."""
import filecmp
import os
import shutil
import subprocess

import pytest

from tool_test_support import fresh_dir, read_csv

# name of the output, the command ({sample}, {dll}, {bars}: the folder of
# bar files, {out}: the output); the native tool runs it without --module
RUNS = [
    ("engine.csv", ["engine", "{sample}", "--chart", "{out}.svg", "-o", "{out}"]),
    ("engine-module.csv", ["engine", "{sample}", "--module", "{dll}", "-o", "{out}"]),
    ("forcast.csv", ["call", "FORCAST", "--arg1", "close", "--arg2", "10", "{sample}", "-o", "{out}"]),
    ("forcast-number.csv", ["call", "FORCAST", "--arg1", "2.5", "--arg2", "3", "{sample}", "-o", "{out}"]),
    ("mymavar.csv", ["call", "MYMAVAR", "--arg1", "high", "--arg1-start", "4", "--arg2", "7", "{sample}",
                     "-o", "{out}"]),
    ("mymaclose.csv", ["call", "MYMACLOSE", "--arg1", "30", "{sample}", "-o", "{out}"]),
    ("zq_p1.csv", ["call", "ZQ_P1", "{sample}", "-o", "{out}"]),
    ("scan.csv", ["scan", "{bars}", "-o", "{out}"]),
]


@pytest.fixture(scope="module")
def bars(args, module_work):
    """A folder of the sample and the sample newest first, for scan."""
    assert os.path.exists(args.native), f"{args.native}: no native tool (build the native preset first)"
    folder = fresh_dir(os.path.join(module_work, "bars"))
    shutil.copy(args.sample, os.path.join(folder, "goog.csv"))
    with open(args.sample) as f:
        lines = f.readlines()
    with open(os.path.join(folder, "goog-newest-first.csv"), "w") as f:
        f.writelines([lines[0]] + lines[1:][::-1][:400])
    return folder


@pytest.mark.parametrize("name, command", RUNS, ids=[run[0] for run in RUNS])
def test_exe_writes_the_native_bytes(args, work, bars, name, command):
    outputs = {}
    for side, program in (("native", [args.native]), ("exe", [args.emulator, args.exe])):
        out = os.path.join(work, side + "-" + name)
        values = {"{sample}": args.sample, "{dll}": args.dll, "{bars}": bars, "{out}": out}
        argv = [values.get(c, c).replace("{out}", out) for c in command]
        if side == "native" and "--module" in argv:
            k = argv.index("--module")
            del argv[k:k + 2]
        result = subprocess.run(program + argv, capture_output=True, text=True, timeout=120)
        assert result.returncode == 0, f"{side}: exit {result.returncode}: {result.stderr.strip()}"
        outputs[side] = (out, result.stdout)
    (native_out, native_stdout), (exe_out, exe_stdout) = outputs["native"], outputs["exe"]
    assert os.path.exists(native_out) and os.path.exists(exe_out) and filecmp.cmp(native_out, exe_out, False), \
        "rarere.exe and the native tool wrote different files"
    assert native_stdout.replace("\r\n", "\n") == exe_stdout.replace("\r\n", "\n"), "different output on stdout"
    if name == "engine.csv":
        assert filecmp.cmp(native_out + ".svg", exe_out + ".svg", False), "different charts"
        with open(args.sample) as f:
            assert len(read_csv(exe_out)) == len(f.readlines()), "not one row per bar"
