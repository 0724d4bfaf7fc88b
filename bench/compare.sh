#!/bin/sh
# The launcher against a bare Qt Quick window: first frame, and memory and processor share of the
# home page with its video looping. Prints medians and the ratios; always exits 0.
#   bench/compare.sh [RUNS] [BUILD_DIR] [WINDOWS_BUILD_DIR]
# RUNS defaults to 8, BUILD_DIR to the test build. With a Windows build (default: build-windows, when
# its launcher folder is there), the deployed Windows launcher then runs against the same bare window,
# cross-built and deployed the same way, under Wine.
# Runs everything in a private network namespace (the test build's launcher talks to a fixed loopback
# port) on its own virtual display (Xvfb, drawn by Mesa's llvmpipe); needs root for the namespace.
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-8}
build=${2:-$here/../build}
windows=${3:-$here/../build-windows}
if [ -x "$windows/Kelvra Launcher/kelvra-launcher.exe" ] && [ -f "$windows/store_file.exe" ] &&
    [ -f "$windows/bench-bare/bench_bare_window.exe" ]; then
    set -- --windows "$windows/Kelvra Launcher" --windows-bare "$windows/bench-bare" \
        --store-file "$windows/store_file.exe"
else
    set --
fi
unshare -n sh -c 'ip link set lo up && script=$1 build=$2 runs=$3 && shift 3 &&
    exec xvfb-run -a -s "-screen 0 1280x800x24" \
    python3 "$script" --build "$build" --runs "$runs" ${COMPARE_SHOTS:+--shots "$COMPARE_SHOTS"} "$@"' \
    sh "$here/compare.py" "$build" "$runs" "$@"
exit 0
