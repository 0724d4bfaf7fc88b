#!/usr/bin/env bash
# Gathers the self-contained folder a Windows player runs the launcher from, and its zip: the
# executable, the Qt DLLs and plugins it loads, the QML modules it imports, and the mingw-w64 runtime
# DLLs, and the licences of what the executable carries. The launcher's pictures, video, music and
# typeface are inside the executable, as Qt resources.
#
#   deploy.sh QT_PREFIX EXE QML_SOURCES DEST ZIP [LICENSE...]
#
# An empty ZIP gathers the folder alone.
#
# What Qt's own deployment tool would gather, which cannot run here: the QML imports come from the
# host's qmlimportscanner, the DLLs from the import tables of everything gathered (objdump), followed
# until nothing new turns up. Everything is stripped of symbols. DEST is made afresh.
set -euo pipefail
qt=$(realpath "$1") exe=$(realpath "$2") qml_sources=$(realpath "$3") dest=$4 zip=$5
shift 5
triple=x86_64-w64-mingw32
qmlimportscanner=/usr/lib/qt6/libexec/qmlimportscanner
# Where DLLs that Windows does not have come from: Qt, then the runtime of the compiler that built it.
dll_folders=("$qt/bin" /usr/lib/gcc/$triple/12-posix /usr/$triple/lib)

rm -rf "$dest"
mkdir -p "$dest"
cp "$exe" "$dest/"
# Each LICENSE file goes into the folder "licenses" under its own name.
if [ $# -gt 0 ]; then
    mkdir -p "$dest/licenses"
    cp "$@" "$dest/licenses/"
fi

# The plugins the launcher loads: the Windows platform, TLS through schannel, and the Windows media
# back end for the video and the music. PNG pictures need no plugin.
for plugin in platforms/qwindows.dll tls/qschannelbackend.dll multimedia/windowsmediaplugin.dll; do
    mkdir -p "$dest/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$dest/$plugin"
done

# Each QML module the launcher's QML imports, directly or through another module: its qmldir and its
# plugin, and its QML files unless the module prefers the copies compiled into its plugin. Type
# descriptions and design-time files are for tools only.
"$qmlimportscanner" -rootPath "$qml_sources" -importPath "$qt/qml" |
    python3 -c '
import json, sys
prefix = sys.argv[1] + "/"
for module in json.load(sys.stdin):
    path = module.get("path", "")
    if path.startswith(prefix):
        print(path[len(prefix):])
' "$qt/qml" | sort -u | while IFS= read -r module; do
    mkdir -p "$dest/qml/$module"
    source="$qt/qml/$module"
    cp "$source/qmldir" "$dest/qml/$module/"
    find "$source" -maxdepth 1 -type f -name '*.dll' -exec cp {} "$dest/qml/$module/" \;
    if ! grep -q '^prefer :/' "$source/qmldir"; then
        find "$source" -maxdepth 1 -type f \( -name '*.qml' -o -name '*.js' -o -name '*.mjs' \) \
            -exec cp {} "$dest/qml/$module/" \;
    fi
done

find_dll() {
    local folder
    for folder in "${dll_folders[@]}"; do
        [ -f "$folder/$1" ] && { echo "$folder/$1"; return 0; }
    done
    return 1  # a DLL of Windows itself
}
added=1
while [ "$added" = 1 ]; do
    added=0
    while IFS= read -r -d '' binary; do
        for dll in $($triple-objdump -p "$binary" | awk '/DLL Name:/ {print $3}'); do
            [ -f "$dest/$dll" ] && continue
            if source=$(find_dll "$dll"); then
                cp "$source" "$dest/"
                added=1
            fi
        done
    done < <(find "$dest" \( -iname '*.dll' -o -iname '*.exe' \) -print0)
done

find "$dest" -iname '*.dll' -exec $triple-strip --strip-unneeded {} +
$triple-strip --strip-all "$dest/$(basename "$exe")"

# Plugins and QML modules lie beside the executable.
printf '[Paths]\nPrefix = .\nPlugins = .\nQml2Imports = qml\n' > "$dest/qt.conf"

summary="$dest: $(du -sb "$dest" | cut -f1) bytes in $(find "$dest" -type f | wc -l) files"
if [ -n "$zip" ]; then
    rm -f "$zip"
    (cd "$(dirname "$dest")" && python3 -m zipfile -c "$zip" "$(basename "$dest")")
    summary+="; $(basename "$zip"): $(stat -c %s "$zip") bytes"
fi
echo "$summary"
