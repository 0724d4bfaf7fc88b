#!/usr/bin/env bash
# Unpacks the Qt for Windows x64 (mingw-w64) that the Windows launcher is built against into a cache
# folder outside the sources, after checking the archive's sha256, and prints the folder. An unpacked
# copy that is already there is reused; nothing in it is ever changed.
#
#   tools/windows/qt-toolchain.sh            the archive from ../shared/toolchains beside the sources
#   KELVRA_QT_WINDOWS_ARCHIVE=path ...       another copy of the same archive
#   KELVRA_CACHE=folder ...                  the cache (default: ${XDG_CACHE_HOME:-~/.cache}/kelvra)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
name=qt-6.4.2-x86_64-w64-mingw32
archive=${KELVRA_QT_WINDOWS_ARCHIVE:-$here/../shared/toolchains/$name.tar.xz}
cache=${KELVRA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra}
target="$cache/$name"

if [ -f "$target/.unpacked" ]; then
    echo "$target"
    exit 0
fi
if [ ! -f "$archive" ]; then
    echo "The Qt for Windows archive is missing: $archive" >&2
    exit 1
fi
expected=$(awk '{print $1; exit}' "$archive.sha256")
actual=$(sha256sum "$archive" | awk '{print $1}')
if [ "$expected" != "$actual" ]; then
    echo "The Qt for Windows archive does not match its sha256 ($archive)" >&2
    exit 1
fi
# Unpacked beside its final place and moved there whole, so that an interrupted unpack is never
# taken for a finished one.
mkdir -p "$cache"
partial=$(mktemp -d "$cache/.$name.XXXXXX")
trap 'rm -rf "$partial"' EXIT
tar -xJf "$archive" -C "$partial"
touch "$partial/$name/.unpacked"
rm -rf "$target"
mv "$partial/$name" "$target"
echo "$target"
