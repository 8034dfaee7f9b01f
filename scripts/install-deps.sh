#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools
  libhidapi-dev
  libssl-dev                 # benchmarks only: the reference cipher
  g++-mingw-w64-x86-64       # compiles the Windows side and its resource script
  clang-14                   # the fuzz targets, with libFuzzer and clang's sanitizers
  libclang-rt-14-dev
  xvfb xauth                 # lets the program start on a machine without a display
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
