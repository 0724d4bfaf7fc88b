#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs each on its seed corpus for a while: 30 s each by
# default, or the seconds given as the first argument. New inputs go to a scratch corpus beside the
# seeds; a crash, a sanitizer report or a broken property stops the run with a failure, leaving the
# input under build-fuzz/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake --preset fuzz
cmake --build --preset fuzz

build=build-fuzz
findings="$build/fuzz/findings"
mkdir -p "$findings"
# target:corpus
for pair in store:store numbertext:numbertext versionrecord:versionrecord manifest:manifest \
            authenticode_file:authenticode certificate_table:certificatetable; do
    target="fuzz_${pair%%:*}"
    seeds="$build/fuzz/corpus/${pair##*:}"
    scratch="$build/fuzz/scratch/${pair%%:*}"
    mkdir -p "$scratch"
    echo "== $target: ${seconds} s on $seeds"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$scratch" "$seeds" 2>&1 | grep -v '^#[0-9]' || {
        echo "$target failed: see $findings" >&2
        exit 1
    }
done
