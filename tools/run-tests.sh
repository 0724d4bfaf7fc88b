#!/usr/bin/env bash
# Installs what is missing, builds the launcher with the test settings and runs every test: the Linux
# tests with ctest, then the Windows platform code built with mingw-w64 and tested under Wine, then
# each fuzz target for 30 s on its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
cmake --preset test
cmake --build --preset test
ctest --preset test
bash tools/test-windows.sh
bash tools/run-fuzz.sh 30

# The Debian package: the product build packed, installed, started and removed again.
bash tools/test-package.sh
