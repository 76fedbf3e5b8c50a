#!/usr/bin/env bash
# Builds the fuzzers (fuzz preset: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy
# of its seeds, so the repository never gains corpus files: the export
# fuzzer from fuzz/corpus, the bar-file reader from the tool's test
# fixtures, the number text from a few floats and texts, the layout of
# charts from a few days' bytes. Fails when a
# fuzzer reports a crash, a sanitizer error, a broken check or a timeout;
# the input that did it is kept in $FUZZ_BUILD_DIR/artifacts.
#
#   FUZZ_SECONDS         the export fuzzer's time (default 50)
#   FUZZ_READER_SECONDS  the bar-file reader's time (default 35)
#   FUZZ_FLOAT_SECONDS   the number text's time (default 15)
#   FUZZ_LAYOUT_SECONDS  the chart layout's time (default 20)
#   RARERE_FUZZ_LEVEL    holds the export and layout fuzzers at one kernel
#                        level: scalar, sse2, avx2 or avx512
#   FUZZ_JOBS            parallel fuzzing processes per fuzzer (default 1)
#   FUZZ_BUILD_DIR       build directory (default build/fuzz)
#   FUZZ_CORPUS          keep the grown corpora in this directory (one
#                        folder per fuzzer) instead of temporary copies
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target rarere_fuzz_exports rarere_fuzz_bar_reader rarere_fuzz_float_text \
  rarere_fuzz_layout
artifacts=$(realpath -m "$build/artifacts")
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The seeds of each fuzzer, in a folder of their own.
mkdir -p "$work/seeds/exports" "$work/seeds/bar_reader" "$work/seeds/float_text" "$work/seeds/layout"
cp fuzz/corpus/* "$work/seeds/exports/"
# The reader's input starts with three bytes choosing the cut (see
# fuzz/bar_reader_fuzzer.cpp): here two stretches, 17-byte blocks and a
# 65-byte decimal-mark sample.
for fixture in tools/tests/fixtures/*.csv tools/tests/fixtures/*.txt; do
  name=${fixture##*/}
  { printf '\012\020\100'; cat "$fixture"; } >"$work/seeds/bar_reader/${name%.*}"
done
for text in 104.06 -0.5 1e-45 3.4028235e38 0.1 999999.94 1e7; do
  printf '%s' "$text" >"$work/seeds/float_text/$text"
done
printf '\315\314\314\075\000\000\200\177\001\000\000\000' >"$work/seeds/float_text/bits"
# A layout's day (see fuzz/layout_fuzzer.cpp): a budget byte, a seed, then
# operations: new charts sharing bar 0 and a prefix, ticks, appends, a round
# of every chart; the second under a quarter-MiB budget that releases.
printf '\000\001\002\007\000\001\001\007\001\010\002\006\017\001\003\377\040\020\016\021\005\001\040\007\016' \
  >"$work/seeds/layout/day"
printf '\001\003\004\007\377\020\000\000\007\377\020\000\001\007\377\020\000\002\016\003\377\000\020\016\013\003\016' \
  >"$work/seeds/layout/budget"

status=0
# run NAME SECONDS MAX_LEN: one fuzzer from its seeds, its logs summed up.
run() {
  local name=$1 seconds=$2 max_len=$3
  local fuzzer corpus dir="$work/$name" code=0
  fuzzer=$(realpath "$build/fuzz/rarere_fuzz_$name")
  corpus=${FUZZ_CORPUS:+$FUZZ_CORPUS/$name}
  corpus=${corpus:-$dir/corpus}
  mkdir -p "$dir" "$corpus"
  for seed in "$work/seeds/$name"/*; do
    [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
  done
  corpus=$(realpath "$corpus")
  echo "fuzzing $name for ${seconds}s with $jobs job(s)"
  (cd "$dir" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
     -max_len="$max_len" -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts/" \
     "$corpus" >/dev/null 2>&1) || code=$?
  for log in "$dir"/fuzz-*.log; do
    echo "-- $name ${log##*/}"
    # The last status line carries the coverage figures (cov, ft, corp).
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E '^Done |^stat::' "$log" || true
    if [ "$code" -ne 0 ]; then
      grep -E 'ERROR|rarere fuzz:|SUMMARY|Test unit written|deadly signal|timeout' "$log" || tail -n 40 "$log"
    fi
  done
  if [ "$code" -ne 0 ]; then
    echo "$name fuzzer failed (exit $code); reproduce with: $fuzzer <artifact>" >&2
    status=1
  fi
}
run exports "${FUZZ_SECONDS:-50}" 4096
run bar_reader "${FUZZ_READER_SECONDS:-35}" 4096
run float_text "${FUZZ_FLOAT_SECONDS:-15}" 64
run layout "${FUZZ_LAYOUT_SECONDS:-20}" 512

if [ "$status" -ne 0 ]; then
  echo "artifacts in $artifacts:" >&2
  ls -l "$artifacts" >&2 || true
  exit 1
fi
