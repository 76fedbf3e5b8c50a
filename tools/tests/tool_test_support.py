"""Shared by the rarere tests: running the tool (under an emulator for
rarere.exe) and reading what it writes."""
import csv
import os
import shutil
import subprocess
import sys


def parse_common(parser):
    parser.add_argument("--tool", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--sample", required=True)
    parser.add_argument("--work", required=True)
    return parser


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def run(args, *command, check=True):
    prefix = [args.emulator] if args.emulator else []
    result = subprocess.run(prefix + [args.tool] + [str(c) for c in command],
                            capture_output=True, text=True, timeout=120)
    if check and result.returncode != 0:
        fail(f"{' '.join(map(str, command))}: exit {result.returncode}\n{result.stderr}")
    return result


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, file=sys.stderr)


def finish():
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        sys.exit(1)
    print("ok")
