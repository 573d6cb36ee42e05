#!/usr/bin/env bash
# Peers that answer, with real windows and real messages under Wine:
#  1. two korvex-host.exe whose viewers are in different playback states (A plays, B paused):
#     A's step sets B playing and A stays playing; A's pause ends both paused on one day;
#  2. a companion that answers every day message with one of the viewer's messages (state,
#     reload, clearworks, showwork, highlight): the host runs its scenario to the end, and the
#     answers never nest deeper than the viewer's bound.
# Usage: viewer_peers_across_processes.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$build/wine-run.sh"
host="$build/tools/host/korvex-host.exe"
companion="$build/tools/host/korvex-companion.exe"
dll="$build/src/korvex_4d.dll"
rm -rf "$out" && mkdir -p "$out"
cp "$here"/echo_a.scenario "$here"/echo_b.scenario "$here"/answered.scenario "$out"/
# The scenarios name the fixtures relative to this folder's place in the source tree.
sed -i "s#\.\./\.\./\.\./#Z:$(cd "$here/../../.." && pwd)/#" "$out"/*.scenario

# shellcheck source=wait_for.sh
. "$here/wait_for.sh"

status=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; status=1; fi
}

timeout 120 "$run" "$host" --quiet-progress "Z:$dll" "Z:$out/echo_b.scenario" >"$out/echo_b.out" 2>&1 &
b=$!
# A starts once B's viewer is open and has shown its first state; B dumps as its state changes.
wait_for 60 "$out/echo_b.out" "Days: min" || echo "host B did not show its viewer"
timeout 120 "$run" "$host" --quiet-progress "Z:$dll" "Z:$out/echo_a.scenario" >"$out/echo_a.out" 2>&1 &
a=$!
wait "$a" || { echo "host A failed"; status=1; }
wait "$b" || { echo "host B failed"; status=1; }
check "A still plays after its step told B" bash -c "grep '; timer ' '$out/echo_a.out' | sed -n 1p | grep -q 'timer on'"
check "B paused at first" bash -c "grep '; timer ' '$out/echo_b.out' | sed -n 1p | grep -q 'timer off'"
check "B plays after A's step" bash -c "grep '; timer ' '$out/echo_b.out' | sed -n 2p | grep -q 'timer on'"
check "A ends paused" bash -c "grep '; timer ' '$out/echo_a.out' | sed -n 2p | grep -q 'timer off'"
check "B ends paused" bash -c "grep '; timer ' '$out/echo_b.out' | sed -n 3p | grep -q 'timer off'"
day_a=$(grep -o 'position [0-9]*' "$out/echo_a.out" | sed -n 2p)
day_b=$(grep -o 'position [0-9]*' "$out/echo_b.out" | sed -n 3p)
check "both end on one day ($day_a, $day_b)" test -n "$day_a" -a "$day_a" = "$day_b"

for answer in state reload clearworks showwork highlight; do
  timeout 90 "$run" "$companion" GravelFrame "Gravel - Tower.M2" --seconds 25 --answer "$answer" \
    >"$out/companion-$answer.log" 2>&1 &
  c=$!
  wait_for 60 "$out/companion-$answer.log" ready || echo "the companion answering $answer did not start"
  if timeout 90 "$run" "$host" --quiet-progress "Z:$dll" "Z:$out/answered.scenario" \
      >"$out/answered-$answer.out" 2>&1; then
    check "the host ran to its end with a companion answering $answer" \
      grep -q 'viewer: visible yes' "$out/answered-$answer.out"
  else
    echo "FAILED: the host ended early with a companion answering $answer"
    status=1
  fi
  wait "$c" || true
  check "the companion answered ($answer)" grep -q 'answers sent: [1-9]' "$out/companion-$answer.log"
  # The viewer handles at most eight messages one inside the other; each answer waits on one.
  deepest=$(sed -n 's/.*deepest nesting \([0-9]*\).*/\1/p' "$out/companion-$answer.log")
  check "answers nested at most 9 deep ($answer: ${deepest:-none})" test -n "$deepest" -a "${deepest:-99}" -le 9
done

if [ $status -ne 0 ]; then
  for f in "$out"/*.out "$out"/*.log; do echo "== $f"; cat "$f"; done
fi
exit $status
