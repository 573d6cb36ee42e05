#!/bin/sh
# The programs together on Haus Nord: korvex-convert writes the schedule set (rules file, model
# text), korvex-host imports it through the plug-in without a message and plays its days, and
# korvex-check finds every link the converter reported.
# Usage: end_to_end.sh KORVEX_CONVERT KORVEX_HOST PLUGIN KORVEX_CHECK|- FIXTURES WORK_FOLDER [RUNNER]
# With RUNNER (the Windows build's wine-run.sh) the programs run under Wine and are given
# Windows paths; korvex-check (native only) is then "-".
set -eu
convert=$1 host=$2 plugin=$3 check=$4 fixtures=$5 out=$6 runner=${7:-}
rm -rf "$out"
mkdir -p "$out/registry/Software/Quillmark"
printf 'e' > "$out/registry/Software/Quillmark/LanguageCode.sz"
fail() { echo "FAILED: $*"; exit 1; }
# A path as the program sees it.
p() { if [ -n "$runner" ]; then echo "Z:$1"; else echo "$1"; fi; }
run() { if [ -n "$runner" ]; then "$runner" "$@"; else "$@"; fi; }

run "$convert" --model "$(p "$fixtures/haus.model.txt")" --rules "$(p "$fixtures/haus.rules")" \
  "$(p "$fixtures/haus-nord.xml")" "$(p "$out")" > "$out/convert.txt" || fail "korvex-convert (status $?)"
cat "$out/convert.txt"
grep -q '5 RZK lines: 4 works carry 5 elements of the model.s 6' "$out/convert.txt" || fail "convert report"

# The exit status tells the planner what happened: 1 when GUIDs of the task field are not in the
# model (listed, the rest written), 2 with a message and nothing written on bad input.
set +e
run "$convert" --model "$(p "$fixtures/haus.model.txt")" --guid-field "IFC GUIDs" \
  "$(p "$fixtures/haus-nord.xml")" "$(p "$out/field")" > "$out/field.txt" 2>&1
status=$?
set -e
[ "$status" = 1 ] || fail "GUIDs the model lacks: status $status"
grep -q 'G-MISSING of task 6 "Wände OG"' "$out/field.txt" || fail "the missing GUID is not reported"
[ -f "$out/field/Works/haus-nord/haus-nord.rzk" ] || fail "the set with a missing GUID was not written"
printf 'ERMHDR\t19.12\tCP99999\r\n%%T\tTASK\r\n%%F\ttask_id\r\n' > "$out/bad.xer"
set +e
run "$convert" "$(p "$out/bad.xer")" "$(p "$out/bad")" > "$out/bad.txt" 2>&1
status=$?
set -e
[ "$status" = 2 ] || fail "bad input: status $status"
grep -q 'code page "CP99999" is unknown' "$out/bad.txt" || fail "bad input: no message"
grep -q 'nothing was written' "$out/bad.txt" || fail "bad input: not said that nothing was written"
[ ! -e "$out/bad" ] || fail "bad input: something was written"

project="$out/Works/haus-nord/haus-nord.xml"
cat > "$out/play.scenario" <<SCENARIO
model $(p "$fixtures/haus.model.txt")
fire model-loaded
answer-open $(p "$project")
click Import
dump messages
click 4D-Viewer
play 0 17
SCENARIO
if [ -n "$runner" ]; then
  run "$host" "$(p "$plugin")" "$(p "$out/play.scenario")" > "$out/play.txt" || fail "korvex-host (status $?)"
else
  run "$host" --registry "$out/registry" --quiet-progress "$plugin" "$out/play.scenario" > "$out/play.txt" ||
    fail "korvex-host (status $?)"
fi
tr -d '\r' < "$out/play.txt" > "$out/play-lf.txt"
cat "$out/play-lf.txt"
grep -q '^message boxes: 0$' "$out/play-lf.txt" || fail "the import showed a message"
# The works the viewer lists, day by day, as worked out by hand.
for expected in \
  'day 0: .*Wände EG' \
  'day 3: .*Wände EG' \
  'day 8: .*Decke über EG' \
  'day 10: .*Wände OG' \
  'day 11: .*Wände OG; Rohbau fertig' \
  'day 15: .*Dachstuhl' \
  'day 17: .*Abnahme'; do
  grep -q "$expected" "$out/play-lf.txt" || fail "the viewer does not list: $expected"
done
grep 'day 5:' "$out/play-lf.txt" | grep -q 'Wände EG' && fail "day 5 still lists Wände EG"

if [ "$check" != - ]; then
  set +e
  "$check" "$project" "$fixtures/haus.model.txt" > "$out/check.txt"
  status=$?
  set -e
  cat "$out/check.txt"
  # Every link is found: no GUID missing; the fence is on no work, the milestone and the
  # acceptance carry no element, so the check says the set does not fully link (status 1).
  [ "$status" = 1 ] || fail "korvex-check status $status"
  grep -q 'GUIDs of the RZK files that the model lacks: 0' "$out/check.txt" || fail "missing GUIDs"
  grep -q 'elements that no work covers: 1' "$out/check.txt" || fail "uncovered elements"
  grep -q 'works that no element carries: 2' "$out/check.txt" || fail "uncarried works"
  grep -q '5 elements with a work; RZK file 5 lines, 0 GUIDs the model lacks' "$out/check.txt" || fail "project counts"
fi
echo "end to end: passed"
