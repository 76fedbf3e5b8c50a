#!/usr/bin/env bash
# The demo: builds the host simulator natively, runs the trend-channel
# engine over the bundled sample and leaves the CSV and the charts in
# out/demo/. With --update-examples it also refreshes examples/ for the README.
# RARERE_DEMO_BUILD_DIR builds elsewhere than the native preset's folder.
set -euo pipefail
cd "$(dirname "$0")/.."

update_examples=0
case "${1:-}" in
  --update-examples) update_examples=1 ;;
  "") ;;
  *) echo "usage: bash scripts/demo.sh [--update-examples]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
build_dir="${RARERE_DEMO_BUILD_DIR:-build/native}"
if [ -n "${RARERE_DEMO_BUILD_DIR:-}" ]; then
  cmake --preset native -B "$build_dir" >/dev/null
  cmake --build "$build_dir" --target rarere >/dev/null
else
  cmake --preset native >/dev/null
  cmake --build --preset native --target rarere >/dev/null
fi
rarere="$build_dir/tools/rarere/rarere"

out=out/demo
mkdir -p "$out"
sample=data/goog-daily.csv
echo "== rarere engine $sample"
# The CSV covers every bar; the main chart the last year, which a page shows
# at a readable size, and a second chart every bar (it scrolls sideways; a
# log price axis keeps the early years, at a seventh of the late prices, legible).
"$rarere" engine "$sample" -o "$out/goog-daily-engine.csv" --chart "$out/goog-daily-engine.svg" \
  --last 250 --summary
"$rarere" engine "$sample" --chart "$out/goog-daily-engine-all.svg" --log
echo
echo "wrote $out/goog-daily-engine.csv (all bars), $out/goog-daily-engine.svg (last 250 bars),"
echo "      $out/goog-daily-engine-all.svg (all bars, log price axis)"

if [ "$update_examples" -eq 1 ]; then
  mkdir -p examples
  cp "$out/goog-daily-engine.csv" "$out/goog-daily-engine.svg" examples/
  echo "updated examples/goog-daily-engine.csv and examples/goog-daily-engine.svg"
fi
