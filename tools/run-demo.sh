#!/usr/bin/env bash
# The launcher's demo: installs what is missing, builds the launcher with the demo settings (the test
# and demo build: a local update server on 127.0.0.1:47443, a test publisher and test TLS roots made on
# the spot), and then
#   - with a display ($DISPLAY set): starts a local HTTPS update server serving freshly signed demo
#     components, creates a demo game folder, and starts the launcher for you to use;
#   - without one: walks the first run from start to game in a virtual display (the end-to-end run)
#     and saves a screenshot of every step under build/demo-screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
cmake --preset test
cmake --build --preset test

if [ -z "${DISPLAY:-}" ]; then
    # Debian's own interpreter, for which the accessibility bindings are installed.
    xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 tests/e2e/first_run.py --build build --out build/demo-screenshots --demo
    exit
fi

game="$HOME/Kelvra Demo Game"
mkdir -p "$game/Binaries/Win64"
touch "$game/Binaries/Win64/Battleborn.exe"
served=build/demo-server
mkdir -p "$served"
cp build/companions/signed/Kelvra.dll build/companions/signed/kelvra_cli.exe "$served/"
# New versions at every run, so that the update icon goes from checking to downloading to done.
version=$(date +%s)
printf '{"launcher": 2, "CLI": %s, "DLL": %s}' "$version" "$version" > "$served/versions.json"
python3 tools/update-server.py --root "$served" --cert build/pki/tls.pem --key build/pki/tls.key --port 47443 &
server=$!
trap 'kill $server' EXIT
echo "When the launcher asks for the game folder, choose: $game"
echo "(The companion components are Windows programs: on Linux, \"Launch PvE!\" writes config.json and"
echo " then reports that kelvra_cli.exe cannot be started.)"
build/src/kelvra-launcher
