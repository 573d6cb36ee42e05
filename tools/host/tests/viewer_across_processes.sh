#!/usr/bin/env bash
# Real windows and real messages under Wine: two korvex-host.exe processes each with a viewer
# (moving the day in one moves the other, and the exchange ends), the companion stand-ins of the
# four classes receive the day message byte-exact, and a highlight request from a companion
# turns the element red. Usage: viewer_across_processes.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$build/wine-run.sh"
host="$build/tools/host/korvex-host.exe"
companion="$build/tools/host/korvex-companion.exe"
dll="$build/src/korvex_4d.dll"
rm -rf "$out" && mkdir -p "$out"
cp "$here"/viewer_a.scenario "$here"/viewer_b.scenario "$out"/
# The scenarios name the fixtures relative to this folder's place in the source tree.
sed -i "s#\.\./\.\./\.\./#Z:$(cd "$here/../../.." && pwd)/#" "$out"/viewer_a.scenario "$out"/viewer_b.scenario

# shellcheck source=wait_for.sh
. "$here/wait_for.sh"

pids=()
start_companion() {  # class title file
  timeout 120 "$run" "$companion" "$1" "$2" --seconds 75 >"$out/$3" 2>&1 &
  pids+=($!)
}
start_companion GravelFrame "Gravel - Tower.M2" gravel.log
start_companion OspreyFrame "Osprey [Tower.M2]" osprey.log
start_companion HalyardFrame "Brindlecote" halyard.log
start_companion MarlinFrame "Marlin Tower.M2" marlin.log
for log in gravel osprey halyard marlin; do
  wait_for 60 "$out/$log.log" ready || echo "the companion of $log.log did not start"
done
# A starts once B's viewer is open and has shown its day (a message that reaches it before it
# is open, or while it opens, is not what this test is about); A moves the day, B waits for it.
timeout 120 "$run" "$host" --quiet-progress "Z:$dll" "Z:$out/viewer_b.scenario" >"$out/b.out" 2>&1 &
b=$!
wait_for 60 "$out/b.out" "Days: min" || echo "host B did not show its viewer"
timeout 120 "$run" "$host" --quiet-progress "Z:$dll" "Z:$out/viewer_a.scenario" >"$out/a.out" 2>&1 &
a=$!
# The highlight comes once both viewers have shown their day; they dump their colours later.
wait_for 90 "$out/a.out" "Days: min" || true
wait_for 90 "$out/b.out" "day 5 .*reached" || true
timeout 60 "$run" "$companion" GravelFrame "Gravel highlighter" --seconds 1 \
  --highlight 2O2Fr\$t4X7Zf8NOew3FLOH >"$out/highlighter.log" 2>&1 || true
status=0
wait "$a" || { echo "host A failed"; status=1; }
wait "$b" || { echo "host B failed"; status=1; }
for p in "${pids[@]}"; do wait "$p" || true; done

check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; status=1; fi
}
day5='Days: min 0 max [0-9]* position 5 '
check "host A's viewer shows day 5" grep -q "$day5" "$out/a.out"
check "host B's viewer followed to day 5" grep -q "$day5" "$out/b.out"
# "5" then a carriage return, no NUL: 35 0D, wParam 0, dwData 0.
for c in gravel osprey marlin; do
  check "$c received the day message" grep -q "wParam 0 dwData 0 bytes 35 0D$" "$out/$c.log"
done
check "halyard (title Brindlecote, no model name in it) received nothing" \
  bash -c "! grep -q 'wParam' '$out/halyard.log'"
check "the highlight reached a viewer: the element is red" \
  bash -c "cat '$out/a.out' '$out/b.out' | grep -q 'object 1002: colour 0xFF0000FF (set, flag 1)'"
check "host B's screenshot was written" test -s "$out/viewer_b.png"
if [ $status -ne 0 ]; then
  for f in "$out"/*.out "$out"/*.log; do echo "== $f"; cat "$f"; done
fi
exit $status
