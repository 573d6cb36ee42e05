#!/usr/bin/env bash
# Builds both builds and runs every test: native, native under ASan+UBSan, then the Windows
# DLL and its tests under Wine. Usage: scripts/test.sh [native|asan|windows ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native asan windows)
jobs=$(nproc)

for b in "${builds[@]}"; do
  echo "=== ${b}: configure and build"
  cmake --preset "$b" >/dev/null
  cmake --build --preset "$b" -j "$jobs"
  if [ "$b" = windows ]; then
    # One at a time: the programs make real windows on one Wine desktop, and viewers find each other.
    scripts/wine-env.sh ctest --preset windows -j 1
  else
    ctest --preset "$b" -j "$jobs"
  fi
done
