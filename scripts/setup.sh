#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine:
# native toolchain and test libraries, the i686 MinGW-w64 cross compiler,
# 32-bit Wine, clang for the fuzzer, clang-format for the style check, and
# for the Python package and the tool's tests pybind11, numpy, pandas,
# pytest, what builds and installs the wheel (setuptools, wheel, pip, build,
# venv), Dask for its recipe test and mypy for its types. Does nothing that
# is already there.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev \
           g++-mingw-w64-i686 clang clang-format libclang-rt-14-dev python3 time wine wine32:i386 \
           pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest \
           python3-setuptools python3-wheel python3-pip python3-build python3-venv python3-pybind11 \
           python3-dask python3-distributed mypy; do
  have "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# A private Wine prefix, made once, so that tests never wait for its first start.
. "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEARCH=win32 wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
