"""Shared by the rarere tests: running the tool (under an emulator for
rarere.exe) and reading what it writes."""
import csv
import os
import shutil
import subprocess


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run(args, *command, check=True):
    prefix = [args.emulator] if args.emulator else []
    result = subprocess.run(prefix + [args.tool] + [str(c) for c in command],
                            capture_output=True, text=True, timeout=120)
    if check:
        assert result.returncode == 0, f"{' '.join(map(str, command))}: exit {result.returncode}\n{result.stderr}"
    return result


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))
