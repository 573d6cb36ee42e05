#!/usr/bin/env bash
# Runs a command with the Windows build's Wine prefix made ready and an X display (Xvfb) for
# the windows that the programs create.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine

cleanup() {
  wineserver -k 2>/dev/null || /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "=== creating the Wine prefix (once)"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi
if [ ! -f "$WINEPREFIX/.unmanaged-windows" ]; then
  # Xvfb has no window manager: Wine would wait for one on every hide or destroy of a window.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  touch "$WINEPREFIX/.unmanaged-windows"
fi
"$@"
