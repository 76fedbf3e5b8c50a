#!/usr/bin/env bash
# Checks the release: builds the win32 package, verifies its SHA256SUMS.txt,
# its listing and the guide's CRLF line ends, then builds RARere.dll,
# rarere.exe and the zip again in a second folder and compares the bytes.
# Run after the win32 build (build/win32, or RARERE_RELEASE_BUILD_DIR); the
# second folder is RARERE_RELEASE_SECOND_DIR (default build/win32-again),
# rebuilt from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."
first="${RARERE_RELEASE_BUILD_DIR:-build/win32}"
second="${RARERE_RELEASE_SECOND_DIR:-build/win32-again}"
jobs=${RARERE_JOBS:-$(nproc)}
version=$(sed -n 's/^project(RARere VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="RARere-$version-win32"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$first" --target package >/dev/null
zip="$first/$name.zip"
echo "== $zip"
listed=$(python3 - "$zip" "$work" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    z.extractall(sys.argv[2])
    print(" ".join(sorted(z.namelist())))
PY
)
expected=""
for file in CHANGELOG.md RARere.dll README.txt SHA256SUMS.txt rarere.exe; do
  expected="$expected${expected:+ }$name/$file"
done
if [ "$listed" != "$expected" ]; then
  echo "the zip holds: $listed; expected: $expected" >&2
  exit 1
fi
(cd "$work/$name" && ls -l && sha256sum -c SHA256SUMS.txt)
# The guide and the changelog are read in Notepad: CRLF line ends, every
# variable filled in, no link to a folder the zip does not hold.
if ! python3 - "$work/$name/README.txt" "$work/$name/CHANGELOG.md" <<'PY'
import re, sys
for path in sys.argv[1:]:
    text = open(path, "rb").read()
    lines_end_in_crlf = text.endswith(b"\r\n") and text.count(b"\n") == text.count(b"\r\n")
    local_link = re.search(rb"\]\((?![a-z]+:)[^)]*\)", text)
    if not lines_end_in_crlf or re.search(rb"@[A-Za-z_]+@", text) or local_link:
        sys.exit(f"{path}: a line does not end in CRLF, a @VARIABLE@ is left, or a link names a local path")
PY
then
  exit 1
fi

echo "== a second build in $second"
rm -rf "$second"
cmake --preset win32 -B "$second" >/dev/null
cmake --build "$second" -j "$jobs" --target rarere_module rarere >/dev/null
(cd "$second" && cpack >/dev/null)
status=0
for file in RARere.dll rarere.exe "$name.zip"; do
  sha256sum "$first/$file" "$second/$file"
  cmp "$first/$file" "$second/$file" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "the two builds differ" >&2
  exit 1
fi
echo "release check: the package verifies and both builds are byte-identical"
