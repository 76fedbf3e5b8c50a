#!/usr/bin/env bash
# Sets up the machine and runs the test stages named, or all of them, always
# in this order:
#   format    every tracked C++ file in the repository's .clang-format style
#   native    the native build and its tests
#   win32     RARere.dll and the Windows test programs under Wine
#   release   the release package, verified, and built again in a second
#             folder to compare
#   sanitize  the native tests under AddressSanitizer and UBSan
#   python    the Python package's wheel in a fresh venv, pytest on it
#   fuzz      a bounded fuzzing run
# A stage builds the presets it stands on (win32 and release need the native
# build, release the win32 one) without running their tests. The last line
# adds up every ctest run. RARERE_JOBS sets the parallel jobs (default: every
# core). What each stage checks: docs/testing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=(format native win32 release sanitize python fuzz)
usage() { echo "usage: bash scripts/test.sh [STAGE...], STAGE one of: ${stages[*]} (none: all)"; }

declare -A wanted=()
for name in "$@"; do
  case " ${stages[*]} " in
    *" $name "*) wanted[$name]=1 ;;
    *)
      if [ "$name" = -h ] || [ "$name" = --help ]; then usage; exit 0; fi
      echo "test.sh: unknown stage '$name'" >&2
      usage >&2
      exit 2
      ;;
  esac
done
if [ $# -eq 0 ]; then
  for name in "${stages[@]}"; do wanted[$name]=1; done
fi

bash scripts/setup.sh
. scripts/wine-env.sh
jobs=${RARERE_JOBS:-$(nproc)}
# The same bound for the builds of release-check.sh and fuzz.sh.
export RARERE_JOBS=$jobs CMAKE_BUILD_PARALLEL_LEVEL=$jobs
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

# Configures and builds one preset.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# Runs one ctest preset, keeping its closing counts for the summary line.
run_ctest() {
  ctest --preset "$1" -j "$jobs" | tee -a "$summary"
}

stage_format() {
  echo "== every tracked C++ file in the repository's .clang-format style"
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

stage_native() {
  echo "== native build and tests"
  build native
  run_ctest native
}

stage_win32() {
  echo "== RARere.dll and the Windows test host under Wine"
  build native
  build win32
  # One Wine server for all the Windows tests: a server that shuts down in the
  # gap between two Windows programs can drop the next one's connection.
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  run_ctest win32
}

stage_release() {
  echo "== the release package, verified, and the shipped files built again and compared"
  build native
  build win32
  bash scripts/release-check.sh
}

stage_sanitize() {
  echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  build sanitize
  run_ctest sanitize
}

stage_python() {
  echo "== the Python package: its wheel installed into a fresh venv, pytest on it (one ctest test per file)"
  build python
  run_ctest python
}

stage_fuzz() {
  if [ -f scripts/fuzz.sh ]; then
    echo "== fuzzing"
    bash scripts/fuzz.sh
  fi
}

for name in "${stages[@]}"; do
  if [ -n "${wanted[$name]:-}" ]; then "stage_$name"; fi
done

# One closing line over every ctest run above.
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "total: %d passed, %d failed\n", total - failed, failed }' "$summary"
