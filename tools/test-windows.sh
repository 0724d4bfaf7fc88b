#!/usr/bin/env bash
# Builds the Windows platform services and their tests with the mingw-w64 cross compiler (preset
# windows-cross, folder build-win) and runs the tests under Wine, headless, in a fresh Wine prefix
# inside the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows-cross
cmake --build --preset windows-cross

export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One Wine server with its services for all the tests: without it every test program would wait
# for a server of its own to start. It must not outlive this script.
wineserver --persistent
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --preset windows-cross
