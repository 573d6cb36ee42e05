#!/usr/bin/env bash
# The demo: builds the native plug-in and the simulated host viewer, then lets korvex-host load
# the real plug-in library and play the example scenario (a model, then a schedule import).
# Usage: scripts/demo.sh [windows]   — "windows" plays the same under Wine with korvex_4d.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${1:-native}
cmake --preset "$build" >/dev/null
cmake --build --preset "$build" -j "$(nproc)" --target korvex-host korvex_4d >/dev/null
mkdir -p build/demo  # the viewer's screenshot lands there
if [ "$build" = windows ]; then
  exec scripts/wine-env.sh build/windows/wine-run.sh build/windows/tools/host/korvex-host.exe \
    "Z:$PWD/build/windows/src/korvex_4d.dll" "Z:$PWD/examples/demo.scenario"
fi
# A fresh settings store in which another application has set the user's language to "e".
registry=$(mktemp -d)
trap 'rm -rf "$registry"' EXIT
mkdir -p "$registry/Software/Quillmark"
printf 'e' > "$registry/Software/Quillmark/LanguageCode.sz"
build/native/tools/host/korvex-host --registry "$registry" \
  build/native/src/libkorvex_4d.so examples/demo.scenario
# An edit in the tasks editor, saved into the project file and seen again after a new import (on
# a copy of the example files, which stay as they are).
echo
echo "=== The tasks editor: the earthworks (row 2) get another colour, saved and imported again"
rm -rf build/demo/edit && mkdir -p build/demo/edit
cp -r examples/schedule/project examples/schedule/tasks-edit.scenario build/demo/edit/
build/native/tools/host/korvex-host --registry "$registry" --quiet-progress \
  build/native/src/libkorvex_4d.so build/demo/edit/tasks-edit.scenario | grep -E '^works:|^    row 2:'
# Then the FZK-Haus built day by day, drawn from its IFC file: one picture per day.
echo
echo "=== FZK-Haus, day by day"
build/native/tools/host/korvex-host --registry "$registry" --quiet-progress \
  build/native/src/libkorvex_4d.so examples/fzk-haus/house-render.scenario | grep -E '^(geometry|play-render|model)'
echo "The pictures are in build/demo/fzk-haus: open index.html for a day slider, or animation.gif."
# The same days as a video for a presentation (H.264 MP4, 0.2 s a day), written by play-render.
if [ -f build/demo/fzk-haus/playback.mp4 ]; then
  echo "The video: build/demo/fzk-haus/playback.mp4 ($(du -k build/demo/fzk-haus/playback.mp4 | cut -f1) kB)."
else
  echo "No video was written (see the play-render lines above)." >&2
  exit 1
fi
# The FZK-Haus's concrete built day by day: the net volume of its concrete elements (materials
# "Leichtbeton", "Stahlbeton") per work and in total, as CSV and as S-curves.
echo
echo "=== FZK-Haus, concrete in place day by day"
cmake --build --preset native -j "$(nproc)" --target korvex-report >/dev/null
build/native/tools/report/korvex-report --quantity NetVolume --material beton --start 2026-03-02 \
  --title "FZK-Haus: concrete (net volume) in place" \
  --csv build/demo/fzk-haus-concrete.csv --chart build/demo/fzk-haus-concrete.png \
  examples/fzk-haus/schedule/WorksBase/FZK-Haus/FZK-Haus.xml examples/fzk-haus/model.txt
echo "The table is build/demo/fzk-haus-concrete.csv, the chart build/demo/fzk-haus-concrete.png."

# --- Your own schedule: the FZK-Haus planned in MS Project (examples/fzk-haus/msproject),
# converted with korvex-convert and a rules file, imported through the plug-in and played.
echo
echo "=== Your own schedule: FZK-Haus.xml from MS Project, converted and played"
cmake --build --preset native -j "$(nproc)" --target korvex-convert >/dev/null
rm -rf build/demo/msproject && mkdir -p build/demo/msproject
build/native/tools/convert/korvex-convert --model examples/fzk-haus/model.txt \
  --rules examples/fzk-haus/msproject/FZK-Haus.rules --kind-field Gewerk \
  examples/fzk-haus/msproject/FZK-Haus.xml build/demo/msproject
cat > build/demo/msproject/play.scenario <<SCENARIO
model $PWD/examples/fzk-haus/model.txt
fire model-loaded
answer-open $PWD/build/demo/msproject/Works/FZK-Haus/FZK-Haus.xml
click Import
dump messages
click 4D-Viewer
play 0 64 4
geometry $PWD/examples/fzk-haus/AC20-FZK-Haus.ifc
click Opacity
play-render $PWD/build/demo/msproject/frames 0 64 2
SCENARIO
build/native/tools/host/korvex-host --registry "$registry" --quiet-progress \
  build/native/src/libkorvex_4d.so build/demo/msproject/play.scenario |
  grep -E '^(day |  objects|message boxes|play-render)'
echo "The pictures are in build/demo/msproject/frames (index.html, animation.gif)."
