"""rarere.exe through the real RARere.dll under Wine writes byte for byte
what the native tool writes: engine (with the DLL found beside the program
and given by --module), calls of several exports, and scan. The native
tool is run here, so the order in which the builds' tests run does not matter."""
import argparse
import filecmp
import os
import shutil
import subprocess

from tool_test_support import fail, finish, fresh_dir, read_csv


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--emulator", "--native", "--dll", "--sample", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = fresh_dir(args.work)
    if not os.path.exists(args.native):
        fail(f"{args.native}: no native tool (build the native preset first)")
        finish()

    bars = fresh_dir(os.path.join(work, "bars"))
    shutil.copy(args.sample, os.path.join(bars, "goog.csv"))
    with open(args.sample) as f:
        lines = f.readlines()
    with open(os.path.join(bars, "goog-newest-first.csv"), "w") as f:
        f.writelines([lines[0]] + lines[1:][::-1][:400])

    runs = [
        ("engine.csv", ["engine", args.sample, "--chart", "{out}.svg", "-o", "{out}"]),
        ("engine-module.csv", ["engine", args.sample, "--module", args.dll, "-o", "{out}"]),
        ("forcast.csv", ["call", "FORCAST", "--arg1", "close", "--arg2", "10", args.sample, "-o", "{out}"]),
        ("forcast-number.csv", ["call", "FORCAST", "--arg1", "2.5", "--arg2", "3", args.sample, "-o", "{out}"]),
        ("mymavar.csv", ["call", "MYMAVAR", "--arg1", "high", "--arg1-start", "4", "--arg2", "7", args.sample,
                         "-o", "{out}"]),
        ("mymaclose.csv", ["call", "MYMACLOSE", "--arg1", "30", args.sample, "-o", "{out}"]),
        ("zq_p1.csv", ["call", "ZQ_P1", args.sample, "-o", "{out}"]),
        ("scan.csv", ["scan", bars, "-o", "{out}"]),
    ]
    for name, command in runs:
        outputs = {}
        for side, program in (("native", [args.native]), ("exe", [args.emulator, args.exe])):
            out = os.path.join(work, side + "-" + name)
            argv = [c.replace("{out}", out) for c in command]
            if side == "native" and "--module" in argv:
                k = argv.index("--module")
                del argv[k:k + 2]
            result = subprocess.run(program + argv, capture_output=True, text=True, timeout=120)
            if result.returncode != 0:
                fail(f"{side} {' '.join(command[:2])}: exit {result.returncode}: {result.stderr.strip()}")
            outputs[side] = (out, result.stdout)
        (native_out, native_stdout), (exe_out, exe_stdout) = outputs["native"], outputs["exe"]
        if not (os.path.exists(native_out) and os.path.exists(exe_out) and filecmp.cmp(native_out, exe_out, False)):
            fail(f"{name}: rarere.exe and the native tool wrote different files")
        if native_stdout.replace("\r\n", "\n") != exe_stdout.replace("\r\n", "\n"):
            fail(f"{name}: different output on stdout:\n{native_stdout}\n---\n{exe_stdout}")
        if name == "engine.csv" and not filecmp.cmp(native_out + ".svg", exe_out + ".svg", False):
            fail("engine: different charts")
    if len(read_csv(os.path.join(work, "exe-engine.csv"))) != len(lines):
        fail("engine: not one row per bar")
    finish()


if __name__ == "__main__":
    main()
