#!/usr/bin/env bash
# Installs what the builds need from Debian's packages, only what is missing.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config libxml2-dev googletest libbenchmark-dev
          g++-mingw-w64-x86-64-posix wine64 wine xvfb xauth binutils-mingw-w64-x86-64
          libifcplusplus-dev libboost-dev libosmesa6-dev libpng-dev libgif-dev
          libavcodec-dev libavformat-dev libavutil-dev
          clang libclang-rt-14-dev llvm x11-apps x11-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
