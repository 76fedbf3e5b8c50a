#!/usr/bin/env bash
# The host simulator end to end: `rarere engine FILE -o OUT.csv` on a
# generated file of one-minute bars (5,000,000 by default, about 290 MB),
# beside Python's csv module reading the same file into floats, in the same
# run: on every usable core and pinned to two (taskset -c 0,1). Each figure
# is the fastest of its runs (other work on a shared machine only slows a
# run down); peak memory from /usr/bin/time. Then the reading and writing
# benchmarks in MB/s.
#   scripts/bench_tool.sh [NATIVE_BUILD_DIR] [BARS]
# RARERE_BENCH_TOOL_BEFORE=PATH adds the same run of another rarere binary
# (an earlier build) for a before/after table.
set -euo pipefail
cd "$(dirname "$0")/.."
native="${1:-build/native}"
bars="${2:-5000000}"
runs="${RARERE_BENCH_TOOL_RUNS:-3}"
tool="$native/tools/rarere/rarere"
work="$native/bench/tool"
mkdir -p "$work"
file="$work/bars-$bars.csv"
[ -f "$file" ] || python3 scripts/make_bars.py "$bars" "$file"
size=$(stat -c %s "$file")

# Prints "seconds peak_kB" of the fastest of $runs runs of the command.
fastest() {
  local best="" peak=""
  for _ in $(seq "$runs"); do
    local log="$work/time.log"
    /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null
    read -r seconds kb <"$log"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    if [ -z "$peak" ] || [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  echo "$best $peak"
}

python_read='
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = csv.reader(f)
    next(rows)
    columns = [[], [], [], []]
    for row in rows:
        for column, cell in zip(columns, row[1:5]):
            column.append(float(cell))
'
echo "== rarere engine on $bars one-minute bars ($((size / 1000000)) MB), fastest of $runs ($(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores)"
printf '%-34s %6s %9s %11s %12s\n' "run" "cores" "seconds" "peak MB" "x file size"
for cores in all 2; do
  pin=()
  n=$(nproc)
  if [ "$cores" = 2 ]; then pin=(taskset -c 0,1); n=2; fi
  read -r py_s py_kb < <(fastest "${pin[@]}" /usr/bin/python3 -c "$python_read" "$file")
  read -r tool_s tool_kb < <(fastest "${pin[@]}" "$tool" engine "$file" -o "$work/out.csv")
  table=("python csv read into floats:$py_s:$py_kb" "rarere engine FILE -o OUT.csv:$tool_s:$tool_kb")
  if [ -n "${RARERE_BENCH_TOOL_BEFORE:-}" ]; then
    read -r before_s before_kb < <(fastest "${pin[@]}" "$RARERE_BENCH_TOOL_BEFORE" engine "$file" -o "$work/out.csv")
    table+=("the same, before:$before_s:$before_kb")
  fi
  for row in "${table[@]}"; do
    IFS=: read -r name s kb <<<"$row"
    printf '%-34s %6s %9s %11d %12.2f\n' "$name" "$n" "$s" $((kb / 1000)) "$(awk -v k="$kb" -v b="$size" 'BEGIN { print k * 1000 / b }')"
  done
  printf '%-34s %6s %9.2f\n' "rarere / python" "$n" "$(awk -v a="$tool_s" -v b="$py_s" 'BEGIN { print a / b }')"
done
rm -f "$work/out.csv"

echo "== reading and writing, MB/s (rarere_tool_bench)"
"$native/bench/rarere_tool_bench" --benchmark_filter=bars:1000000
