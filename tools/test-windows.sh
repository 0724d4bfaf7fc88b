#!/usr/bin/env bash
# Builds the Windows launcher with the mingw-w64 cross compiler against Qt for Windows (preset
# windows, folder build-windows: the test and demo settings), gathers its self-contained folder and
# zip, and runs the Windows tests under Wine, headless: the platform services in a fresh Wine prefix
# inside the build folder, then the deployed launcher's first run and its self-update in a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows
cmake --build --preset windows

export WINEPREFIX="$PWD/build-windows/wineprefix"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One Wine server with its services for all the tests: without it every test program would wait
# for a server of its own to start. It must not outlive this script.
wineserver --persistent
trap 'wineserver -k 2>/dev/null || true' EXIT
ctest --preset windows
