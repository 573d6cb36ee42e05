#!/usr/bin/env bash
# The installable zip: made by CPack from the build, unpacked into an empty folder, and the DLL
# loaded from there by the unpacked korvex-host.exe under Wine. Usage: unpack_and_load.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || { cat cpack.log; exit 1; }
zip=$(ls "$work"/out/korvex_4d-*-win64.zip)
echo "package: $(basename "$zip")"
mkdir empty && cd empty
cmake -E tar xf "$zip"
root=$(ls -d korvex_4d-*-win64)
status=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; status=1; fi
}
for f in korvex_4d.dll INSTALL.txt tools/korvex-host.exe tools/korvex-bare-host.exe tools/korvex-companion.exe \
         korvex_4d/Korvex4D_32.png korvex_4d/xml_32.png; do
  check "the zip holds $f" test -s "$root/$f"
done
# From the unpacked folder only: the build tree is not on the way.
cd "$root"
timeout 120 "$build/wine-run.sh" tools/korvex-host.exe korvex_4d.dll >load.out 2>&1 || true
check "the unpacked host loaded the unpacked DLL" grep -q 'tab "Korvex 4D"' load.out
check "its ribbon pictures come from the unpacked image folder" \
  grep -q "image \".*${root}\\\\korvex_4d\\\\Korvex4D_32.png\"" load.out
[ $status -eq 0 ] || cat load.out
exit $status
