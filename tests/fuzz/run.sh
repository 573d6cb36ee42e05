#!/usr/bin/env bash
# Fuzzes the readers with libFuzzer, one target at a time, and merges what it found into the
# saved corpus (only inputs that reach new code are added).
#   tests/fuzz/run.sh [seconds per target] [target...]     (default 300 s, every target)
# Needs the fuzz preset (clang): scripts/setup.sh installs it. Faults found are kept in
# build/fuzz/artifacts/<target>/; the working corpus in build/fuzz/work/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_line model_file xml import member rzk viewer cfg)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

fixtures=tests/fixtures
seeds_of() {
  case "$1" in
    xml) find "$fixtures" -name '*.xml' ;;
    import) echo "$fixtures/project/Base7/Tower/Tower.xml" "$fixtures/unity/Site/DATA/Joint/Joint.xml" ;;
    member) find "$fixtures/unity/Site/DATA" -name '*.xml' ;;
    rzk) find "$fixtures" -name '*.rzk' ;;
    model_file) find "$fixtures" -name 'model.txt' ;;
    command_line | viewer | cfg) ;;  # seeds are in the saved corpus
  esac
}

for t in "${targets[@]}"; do
  work=build/fuzz/work/$t
  artifacts=build/fuzz/artifacts/$t
  saved=tests/fuzz/corpus/$t
  mkdir -p "$work" "$artifacts" "$saved"
  for f in $(seeds_of "$t"); do cp "$f" "$work/seed-$(basename "$(dirname "$f")")-$(basename "$f")"; done
  echo "=== $t: ${seconds}s"
  # One process at a time: the fork keeps fuzzing past a fault and leaves its input in the
  # artifacts. Allocations sized by a file's numbers must stay within what a machine holds.
  build/fuzz/tests/fuzz/fuzz_"$t" "$work" "$saved" -dict=tests/fuzz/dict/"$t".dict \
    -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$artifacts/" 2>&1 | tee build/fuzz/"$t".log | tail -5 || true
  # The saved corpus stays small: the fewest inputs that reach every edge reached so far.
  scratch=$(mktemp -d) && mkdir "$scratch/out"
  build/fuzz/tests/fuzz/fuzz_"$t" -merge=1 -merge_control_file="$scratch/control" \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 "$scratch/out" "$saved" "$work" 2>&1 | tail -1
  tests/fuzz/minimize.py "$scratch/control" "$saved"
  rm -rf "$scratch"
done
