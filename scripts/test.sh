#!/usr/bin/env bash
# Sets up the machine and runs every test: the C++ files' format, native,
# the DLL under Wine, the release package (verified, and built again in a
# second folder to compare), the native suite under sanitizers, the Python
# package, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
. scripts/wine-env.sh
jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

# Runs one ctest preset, keeping its closing counts for the summary line.
run_ctest() {
  ctest --preset "$1" -j "$jobs" | tee -a "$summary"
}

echo "== every tracked C++ file in the repository's .clang-format style"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
run_ctest native

echo "== RARere.dll and the Windows test host under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
# One Wine server for all the Windows tests: a server that shuts down in the
# gap between two Windows programs can drop the next one's connection.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
run_ctest win32

echo "== the release package, verified, and the shipped files built again and compared"
bash scripts/release-check.sh

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
run_ctest sanitize

echo "== the Python package: its wheel installed into a fresh venv, pytest on it (one ctest test per file)"
cmake --preset python >/dev/null
cmake --build --preset python -j "$jobs"
run_ctest python

if [ -f scripts/fuzz.sh ]; then
  echo "== fuzzing"
  bash scripts/fuzz.sh
fi

# One closing line over every ctest run above.
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "total: %d passed, %d failed\n", total - failed, failed }' "$summary"
