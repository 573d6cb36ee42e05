#!/usr/bin/env bash
# Pictures of the plug-in's four windows for docs/, taken from the real screen: the built Windows
# DLL runs in korvex-host.exe under Wine on an Xvfb display, and the X server's root window is
# grabbed (xwd) and cut to the window. Builds nothing: run it after `cmake --build --preset
# windows`. Usage: scripts/screenshots.sh [OUT_DIR]   (default docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/windows
out=$(realpath -m "${1:-docs}")

if [ "${SCREENSHOTS_INNER:-}" != 1 ]; then
  for f in "$build/src/korvex_4d.dll" "$build/tools/host/korvex-host.exe" "$build/wine-run.sh"; do
    [ -e "$f" ] || { echo "missing $f: build the Windows build first (cmake --build --preset windows)"; exit 1; }
  done
  command -v xwd >/dev/null || { echo "xwd is missing: scripts/setup.sh installs it (x11-apps)"; exit 1; }
  command -v xwininfo >/dev/null || { echo "xwininfo is missing (x11-utils)"; exit 1; }
  mkdir -p "$out"
  # Our own display, whatever DISPLAY says: the pictures must not catch other windows. It is
  # wide enough for the windows at 144 DPI too.
  for n in $(seq 130 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  sleep 1
  export SCREENSHOTS_INNER=1 DISPLAY="$display"
  status=0
  scripts/wine-env.sh "$0" "$out" || status=$?
  exit $status
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run="$build/wine-run.sh"
host="$build/tools/host/korvex-host.exe"
dll="$build/src/korvex_4d.dll"

# The schedules: the united site of the tests, and the same site united from 40 member projects
# (every member a copy of A1), whose tabs do not fit into the viewer.
cp -r "$root/tests/fixtures/unity" "$work/unity"
cp -r "$root/examples/fzk-haus" "$work/fzk-haus"
python3 - "$work/unity/Site" <<'EOF'
import os, shutil, sys
site = sys.argv[1]
data = os.path.join(site, "DATA")
members = 40
for k in range(1, members + 1):
    code = "P%02d" % k
    os.makedirs(os.path.join(data, code), exist_ok=True)
    for ext in ("xml", "rzk"):
        shutil.copy(os.path.join(data, "A1", "A1." + ext), os.path.join(data, code, code + "." + ext))
works = members * 3
lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<KVF Type="UNITY" Language="e" Base="Site">',
         '  <WRK Max="%d" Count="%d">' % (works, works)]
lines += ['    <Work ID="4"/><Work ID="1"/><Work ID="2"/>'] * members
lines += ['  </WRK>', '  <MDL Active="1">',
          '    <Model ID="1" CriticalPath="12" Day1="0" Day2="12" StartPeriod="1" FinishPeriod="3">',
          '      <REF>']
lines += ['        <Project ID="%d" Model="M2" Count="3" Code="P%02d"/>' % (k, k) for k in range(1, members + 1)]
lines += ['      </REF>', '      <PLN>']
lines += ['        <Plan ID="%d"><beg>%d</beg><fin>%d</fin></Plan>' % (i + 1, i % 3, i % 3 + 4) for i in range(works)]
lines += ['      </PLN>', '      <DST>']
lines += ['        <Days Size="4" Values="10;30;60;100"/>'] * works
lines += ['      </DST>', '    </Model>', '  </MDL>', '</KVF>']
os.makedirs(os.path.join(data, "Joint40"), exist_ok=True)
with open(os.path.join(data, "Joint40", "Joint40.xml"), "w") as f:
    f.write("\n".join(lines) + "\n")
EOF

cat >"$work/viewer.scenario" <<'EOF'
model unity/Site/model.txt
fire model-loaded
answer-open unity/Site/DATA/Joint/Joint.xml
click Import
click 4D-Viewer
day 3
wait 9000
EOF
cat >"$work/viewer40.scenario" <<'EOF'
model unity/Site/model.txt
fire model-loaded
answer-open unity/Site/DATA/Joint40/Joint40.xml
click Import
click 4D-Viewer
viewer tab 17
day 2
wait 9000
EOF
cat >"$work/tasks.scenario" <<'EOF'
model unity/Site/model.txt
fire model-loaded
answer-open unity/Site/DATA/Joint/Joint.xml
click Import
works show
works click 1 3
wait 9000
EOF
cat >"$work/selparams.scenario" <<'EOF'
model fzk-haus/model.txt
fire model-loaded
selparams show
selparams search raumname
selparams >>
selparams search netto-vol
selparams >>
selparams search geschützt
wait 9000
EOF
cat >"$work/inspector.scenario" <<'EOF'
model fzk-haus/model.txt
fire model-loaded
selparams show
selparams search raumname
selparams >>
selparams search netto-vol
selparams >>
selparams close
click Inspector
select 2
fire selection
wait 9000
EOF

set_dpi() {
  "$run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# shot NAME SCENARIO TITLE-PREFIX DPI: runs the scenario, waits for the window, grabs the screen.
shot() {
  local name=$1 scenario=$2 title=$3 dpi=$4
  set_dpi "$dpi"
  "$run" "$host" --quiet-progress "Z:$dll" "Z:$work/$scenario" >"$work/$name.log" 2>&1 &
  local pid=$! geometry=""
  # The shown window of that title: the plug-in keeps its windows, hidden ones included.
  find_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | python3 -c '
import re, sys
title = sys.argv[1]
for line in sys.stdin:
    m = re.match(r"\s*(0x[0-9a-f]+) \"(.*?)\":", line)
    if m and m.group(2).startswith(title):
        print(m.group(1))' "$title"); do
      xwininfo -id "$id" 2>/dev/null | python3 -c '
import re, sys
info = sys.stdin.read()
if "IsViewable" not in info: sys.exit(1)
get = lambda key: int(re.search(key + r":\s*(-?\d+)", info).group(1))
if get("Width") <= 50: sys.exit(1)
print(get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))' && return 0
    done
    return 0
  }
  for _ in $(seq 1 60); do
    geometry=$(find_window)
    [ -n "$geometry" ] && break
    sleep 0.5
  done
  if [ -z "$geometry" ]; then
    echo "no window \"$title\" for $name"; cat "$work/$name.log"; wait "$pid" || true; return 1
  fi
  sleep 2  # placed, painted and settled
  geometry=$(find_window)
  xwd -root -silent >"$work/$name.xwd"
  python3 - "$work/$name.xwd" "$out/$name.png" $geometry <<'EOF'
import struct, sys, zlib
src, dst, x, y, w, h = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])
d = open(src, "rb").read()
hd = struct.unpack(">25I", d[:100])
size, width, height, order, bpp, bpl, ncolors = hd[0], hd[4], hd[5], hd[7], hd[11], hd[12], hd[19]
if bpp not in (24, 32):
    sys.exit("expected a 24- or 32-bit screen, got %d bits per pixel" % bpp)
step = bpp // 8
masks = hd[14:17]
data = d[size + ncolors * 12:]
x0, y0 = max(x, 0), max(y, 0)
x1, y1 = min(x + w, width), min(y + h, height)
shift = [(m & -m).bit_length() - 1 for m in masks]
index = [s // 8 if order == 0 else step - 1 - s // 8 for s in shift]  # byte of each colour in a pixel
rows = []
for row in range(y0, y1):
    px = data[row * bpl + x0 * step: row * bpl + x1 * step]
    line = bytearray((x1 - x0) * 3)
    for c in range(3):
        line[c::3] = px[index[c]::step]
    rows.append(b"\0" + bytes(line))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", x1 - x0, y1 - y0, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(dst, "wb").write(png)
EOF
  echo "$out/$name.png: $(echo $geometry | awk '{print $3 "x" $4}') at $dpi DPI"
  wait "$pid" || true
}

status=0
shot viewer viewer.scenario "Korvex 4D Viewer" 96 || status=1
shot viewer-40-projects viewer40.scenario "Korvex 4D Viewer" 96 || status=1
shot tasks-editor tasks.scenario "Works File Path" 96 || status=1
shot selparams selparams.scenario "Parameters Selection" 96 || status=1
shot object-parameters inspector.scenario "Parameters Inspector" 96 || status=1
shot viewer-144dpi viewer.scenario "Korvex 4D Viewer" 144 || status=1
shot tasks-editor-144dpi tasks.scenario "Works File Path" 144 || status=1
set_dpi 96
exit $status
