#!/usr/bin/env bash
# Builds both builds and runs every test: native, native under ASan+UBSan, then the Windows
# DLL and its tests under Wine. The libFuzzer programs (clang) are built too, so that they cannot
# rot, but not run: their saved corpus is replayed by the native and sanitizer tests.
# Usage: scripts/test.sh [native|asan|fuzz|windows ...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native asan fuzz windows)
jobs=$(nproc)

for b in "${builds[@]}"; do
  echo "=== ${b}: configure and build"
  cmake --preset "$b" >/dev/null
  cmake --build --preset "$b" -j "$jobs"
  if [ "$b" = fuzz ]; then
    continue  # built only: fuzzing is tests/fuzz/run.sh
  elif [ "$b" = windows ]; then
    # One at a time: the programs make real windows on one Wine desktop, and viewers find each other.
    scripts/wine-env.sh ctest --preset windows -j 1
  else
    ctest --preset "$b" -j "$jobs"
  fi
done
