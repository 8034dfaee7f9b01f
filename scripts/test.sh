#!/usr/bin/env bash
# Installs what is needed, builds into the given folder (default build/) and runs every test.
# Extra arguments go to CMake's configure step, e.g. -DTARNOK_SANITIZE=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; shift || true
bash scripts/install-deps.sh
cmake -S . -B "$build" "$@"
cmake --build "$build" -j "$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
