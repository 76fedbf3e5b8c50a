#!/usr/bin/env bash
# Builds the export fuzzer (fuzz preset: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time from a copy of
# the committed seeds, so the repository never gains corpus files. Fails
# when the fuzzer reports a crash, a sanitizer error, a broken check or a
# timeout; the input that did it is kept in $FUZZ_BUILD_DIR/artifacts.
#
#   FUZZ_SECONDS   total fuzzing time (default 60)
#   FUZZ_JOBS      parallel fuzzing processes (default 1)
#   FUZZ_BUILD_DIR build directory (default build/fuzz)
#   FUZZ_CORPUS    keep the grown corpus in this directory instead of a
#                  temporary copy (it starts from the seeds)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target rarere_fuzz_exports
fuzzer=$(realpath "$build/fuzz/rarere_fuzz_exports")
artifacts=$(realpath -m "$build/artifacts")
mkdir -p "$artifacts"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=${FUZZ_CORPUS:-$work/corpus}
mkdir -p "$corpus"
for seed in fuzz/corpus/*; do
  [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
done
corpus=$(realpath "$corpus")

# Every job runs for the whole time; each writes its own log.
echo "fuzzing for ${seconds}s with $jobs job(s)"
status=0
(cd "$work" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
   -max_len=4096 -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts/" \
   "$corpus" >/dev/null 2>&1) || status=$?

for log in "$work"/fuzz-*.log; do
  echo "-- ${log##*/}"
  # The last status line carries the coverage figures (cov, ft, corp).
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  grep -E '^Done |^stat::' "$log" || true
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|rarere fuzz:|SUMMARY|Test unit written|deadly signal|timeout' "$log" || tail -n 40 "$log"
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzzer failed (exit $status); reproduce with: $fuzzer <artifact> (artifacts in $artifacts)" >&2
  ls -l "$artifacts" >&2 || true
  exit 1
fi
