#!/usr/bin/env bash
# Builds and runs both benchmark sets: the exports natively with Google
# Benchmark (fast paths beside the literal code, bars per second, then the
# ratios), and RARere.dll under Wine against the literal code compiled into
# the timing program; the host simulator end to end beside Python's csv
# module (scripts/bench_tool.sh); then rarere.engine from Python against the
# native pass in the same process. Extra arguments go to the native benchmark
# binary, e.g. --benchmark_filter=FORZQ2. Build directories:
# RARERE_BENCH_NATIVE_DIR, RARERE_BENCH_WIN32_DIR and RARERE_BENCH_PYTHON_DIR
# (default build/native, build/win32 and build/python).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
native="${RARERE_BENCH_NATIVE_DIR:-build/native}"
win32="${RARERE_BENCH_WIN32_DIR:-build/win32}"
python="${RARERE_BENCH_PYTHON_DIR:-build/python}"
jobs=$(nproc)

echo "== native benchmarks ($(date -u +%Y-%m-%dT%H:%MZ))"
cmake --preset native -B "$native" -DRARERE_BENCH=ON >/dev/null
cmake --build "$native" -j "$jobs" --target rarere_bench rarere_tool_bench rarere
results="$native/bench/results.json"
"$native/bench/rarere_bench" --benchmark_out="$results" --benchmark_out_format=json "$@"

echo "== native ratios: fast / literal, bars per second in the same run"
python3 - "$results" <<'PY'
import json, re, sys
# One figure per benchmark: its fastest repetition. Other work on a shared
# machine only ever slows a run down, so the fastest repetition comes nearest
# to the code's own cost; dll_timing.exe takes the best of its rounds the
# same way. Where the file holds only aggregates, their median.
rates, medians = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name, rate = b.get("run_name", b["name"]), b.get("items_per_second")
    if b.get("run_type", "iteration") == "iteration":
        rates.setdefault(name, []).append(rate)
    elif b.get("aggregate_name") == "median":
        medians[name] = rate
runs = {name: max((r for r in rs if r is not None), default=None) for name, rs in rates.items()}
for name, rate in medians.items():
    runs.setdefault(name, rate)
print(f'{"benchmark":46} {"fast bars/s":>14} {"literal bars/s":>15} {"ratio":>7}')
for name, fast in runs.items():
    m = re.match(r"BM_(FORCAST|MYMACLOSE|MYMAVAR|FORZQ2|FORZQ2_lanes|ReadCloses|RunningSumAverage)/(.*)$", name)
    if not m or fast is None:
        continue
    args = m.group(2)
    if m.group(1) == "FORZQ2_lanes":
        # Forced stretches on a random walk, against the literal pass on it.
        bars = re.match(r"bars:\d+", args).group(0)
        literal = runs.get(f"BM_FORZQ2_literal/{bars}/longS1:0")
    elif m.group(1) == "ReadCloses":
        # The memory ceiling, against the literal average of the same bars.
        literal = runs.get(f"BM_MYMACLOSE_literal/{args}/window:20")
    elif m.group(1) == "RunningSumAverage":
        # The cheapest moving average, against the literal one of the same window.
        literal = runs.get(f"BM_MYMACLOSE_literal/{args}")
    else:
        literal_args = re.sub(r"/level:\d+", "", args) if m.group(1) != "FORZQ2" else args
        literal = runs.get(f"BM_{m.group(1)}_literal/{literal_args}")
    ratio = f"{fast / literal:7.2f}" if literal else "      -"
    lit = f"{literal:15.4g}" if literal else f'{"-":>15}'
    print(f"{name:46} {fast:14.4g} {lit} {ratio}")
PY

scripts/bench_tool.sh "$native"

echo "== RARere.dll under Wine against the literal code"
cmake --preset win32 -B "$win32" -DRARERE_NATIVE_BUILD_DIR="$(realpath "$native")" >/dev/null
cmake --build "$win32" -j "$jobs" --target dll_timing
(cd "$win32" && wine ./dll_timing.exe)

echo "== rarere.engine from Python against the native pass"
cmake --preset python -B "$python" >/dev/null
cmake --build "$python" -j "$jobs" --target _rarere
PYTHONPATH="$python" /usr/bin/python3 python/bench/engine_bench.py
