#!/usr/bin/env bash
# Tests KelvraInstaller.exe under Wine in a fresh prefix and a virtual display, with stand-in deployed
# folders (tools/windows/standin: a tiny kelvra-launcher.exe with a version resource) of versions 2 and
# 3, both made into installers signed with the test PKI:
#   - the installers and the installed executable verify as the test publisher's;
#   - a silent install of version 2: files, Start-menu shortcut, the Uninstall key's values;
#   - the update as the launcher starts it (no arguments, a window): it waits for the running launcher,
#     replaces the folder and starts version 3;
#   - a file of the installed folder held open by another program, and (as root) a disk too small for
#     the new version: the update fails with a message in words and exit code 2, and the installed
#     version 3 is left whole and starts;
#   - the uninstaller keeps the player's settings, or removes them with the box ticked (/RemoveSettings).
# Screenshots of the windows go to OUT_DIR.
#
#   test-installer.sh OUT_DIR
#
# Takes about 80 seconds on a shared two-core machine, 15 of them Wine's first start and 20 the waits
# for a launcher and a file that stay in use.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
work="$out/work"
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
step() { echo "== [${SECONDS}s] $*"; }

step "stand-in launchers and their installers"
bash "$source_dir/tools/make-test-pki.sh" "$work/pki" >/dev/null
cc=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc)
for version in 2 3; do
    folder="$work/deployed-$version"
    mkdir -p "$folder/plugins"
    x86_64-w64-mingw32-windres -DSTANDIN_MAJOR=$version -DSTANDIN_VERSION="\\\"$version.0\\\"" \
        "$here/standin/version.rc" -O coff -o "$work/version-$version.o"
    "$cc" -O2 -s -municode -DSTANDIN_VERSION="\"$version.0\"" -o "$folder/kelvra-launcher.exe" \
        "$here/standin/standin.c" "$work/version-$version.o"
    echo "version $version" >"$folder/version.txt"
    echo "plugin of version $version" >"$folder/plugins/plugin.txt"
    bash "$here/make-installer.sh" "$folder" "$version.0" "$work/KelvraInstaller-$version.exe" \
        "$work/pki/publisher.pem" "$work/pki/publisher.key"
done
cp "$work/deployed-2/kelvra-launcher.exe" "$work/file-holder.exe"
for version in 2 3; do
    osslsigncode verify -CAfile "$work/pki/root.pem" -in "$work/KelvraInstaller-$version.exe" >/dev/null ||
        fail "installer $version does not verify"
done

step "a fresh Wine prefix and a virtual display"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# Xvfb picks a free display number itself and writes it to the pipe.
exec {display_pipe}<> <(:)
Xvfb -displayfd "$display_pipe" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
read -r -u "$display_pipe" display_number
export DISPLAY=:$display_number
wineboot -i >/dev/null 2>&1
wineserver -w
windows_path() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
local_appdata=$(unix_path "$(windows_path LOCALAPPDATA)")
roaming=$(unix_path "$(windows_path APPDATA)")
installed="$local_appdata/Programs/Kelvra Launcher"
shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Kelvra Launcher.lnk"
settings="$roaming/Kelvra"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KelvraLauncher'
screenshot() { import -window root "$out/$1.png"; }

value_of() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
expect() { # what actual expected
    [[ $2 == "$3" ]] || fail "$1: '$2', expected '$3'"
}
run_installer() { # version [arguments]: runs it to its end; prints its exit code
    local version=$1
    shift
    set +e
    wine "$work/KelvraInstaller-$version.exe" "$@"
    local code=$?
    set -e
    echo "$code"
}
failed_update_in_its_window() { # version seconds screenshot: sets failed_update_code
    # Started as the launcher starts it (a window); its failure message is kept in a screenshot after
    # the seconds it needs, then dismissed. The message box is the window in front; there is no window
    # manager to give it the keyboard.
    wine "$work/KelvraInstaller-$1.exe" &
    local installer=$!
    wait_until 40 xdotool search --name "Kelvra Launcher $1.0" >/dev/null || fail "no installer window"
    sleep "$2"
    screenshot "$3"
    xdotool windowfocus --sync "$(xdotool search --name "Kelvra Launcher $1.0" | tail -1)" key Return
    failed_update_code=0
    wait "$installer" || failed_update_code=$?
}

wait_until() { # seconds condition...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.3
    done
}

step "silent install of version 2"
expect "exit code" "$(run_installer 2 /S)" 0
wineserver -w
expect "installed version" "$(cat "$installed/version.txt")" "version 2"
[[ -f $installed/plugins/plugin.txt && -f $installed/uninstall.exe ]] || fail "files missing in $installed"
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
[[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"
[[ ! -e $settings/Kelvra\ Launcher/standin-started.txt ]] || fail "a silent install started the launcher"
expect "DisplayName" "$(value_of DisplayName)" "Kelvra Launcher"
expect "DisplayVersion" "$(value_of DisplayVersion)" "2.0"
expect "Publisher" "$(value_of Publisher)" "Kelvra"
expect "DisplayIcon" "$(value_of DisplayIcon)" "$(windows_path LOCALAPPDATA)\\Programs\\Kelvra Launcher\\kelvra-launcher.exe,0"
expect "UninstallString" "$(value_of UninstallString)" "\"$(windows_path LOCALAPPDATA)\\Programs\\Kelvra Launcher\\uninstall.exe\""
[[ $(value_of EstimatedSize) =~ ^0x[0-9a-f]+$ ]] || fail "EstimatedSize is '$(value_of EstimatedSize)'"
for signed in "$installed/kelvra-launcher.exe" "$installed/uninstall.exe"; do
    osslsigncode verify -CAfile "$work/pki/root.pem" -in "$signed" >/dev/null || fail "$signed does not verify"
done

step "the update as the launcher starts it: waits for the launcher, replaces it, starts the new one"
wine "$installed/kelvra-launcher.exe" --stay 8 &
launcher=$!
sleep 1
started=$SECONDS
wine "$work/KelvraInstaller-3.exe" &
installer=$!
wait_until 30 xdotool search --name "Kelvra Launcher 3.0" >/dev/null || fail "no installer window"
sleep 2
screenshot installer-waits-for-the-launcher
expect "version while the old launcher runs" "$(cat "$installed/version.txt")" "version 2"
wait "$installer" || fail "the update ended with $?"
wait "$launcher" || true
((SECONDS - started >= 6)) || fail "the installer did not wait for the running launcher"
wait_until 20 grep -q "started 3.0" "$settings/Kelvra Launcher/standin-started.txt" 2>/dev/null ||
    fail "the new launcher was not started"
expect "installed version" "$(cat "$installed/version.txt")" "version 3"
expect "DisplayVersion" "$(value_of DisplayVersion)" "3.0"
[[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"

step "a file in use: the update fails in words and leaves version 3 whole"
wine "$work/file-holder.exe" --hold "$(windows_path LOCALAPPDATA)\\Programs\\Kelvra Launcher\\version.txt" 40 &
holder=$!
sleep 2
expect "exit code with a file in use" "$(run_installer 2 /S)" 2
expect "installed version" "$(cat "$installed/version.txt")" "version 3"
[[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"
# The installed files may stay in use for 10 s before the update gives up.
failed_update_in_its_window 2 13 installer-file-in-use
expect "exit code of the failed update" "$failed_update_code" 2
kill "$holder" 2>/dev/null || true
wineserver -k
rm -f "$settings/Kelvra Launcher/standin-started.txt"
wine "$installed/kelvra-launcher.exe"
grep -q "started 3.0" "$settings/Kelvra Launcher/standin-started.txt" || fail "version 3 does not start"

step "a full disk: the update fails in words and leaves version 3 whole"
# The installed launcher's folder on a small file system of its own; mounting one needs root.
small="$work/small-disk"
mkdir -p "$small"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
    trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; umount "$small" 2>/dev/null || true' EXIT
    programs=$(dirname "$installed")
    mv "$programs" "$programs.real"
    cp -a "$programs.real/." "$small/"
    ln -s "$small" "$programs"
    folder="$work/deployed-4"
    cp -a "$work/deployed-3" "$folder"
    head -c 3000000 /dev/urandom >"$folder/large.bin"
    bash "$here/make-installer.sh" "$folder" 4.0 "$work/KelvraInstaller-4.exe" \
        "$work/pki/publisher.pem" "$work/pki/publisher.key"
    expect "exit code with a full disk" "$(run_installer 4 /S)" 2
    expect "installed version" "$(cat "$installed/version.txt")" "version 3"
    failed_update_in_its_window 4 3 installer-disk-full
    expect "exit code of the update with a full disk" "$failed_update_code" 2
    [[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"
    rm "$programs"
    mv "$programs.real" "$programs"
    umount "$small"
else
    echo "skipped: mounting a small file system needs root"
fi

step "uninstall keeps the settings; with the box ticked it removes them"
wine "$installed/uninstall.exe" &
wait_until 30 xdotool search --name "Kelvra Launcher Uninstall" >/dev/null || fail "no uninstaller window"
sleep 2
screenshot uninstaller-settings-box
wineserver -k
wine "$installed/uninstall.exe" /S
wineserver -w
[[ ! -e $installed ]] || fail "$installed is left"
[[ ! -e $shortcut ]] || fail "the shortcut is left"
wine reg query "$key" >/dev/null 2>&1 && fail "the Uninstall key is left"
[[ -f $settings/Kelvra\ Launcher/standin-started.txt ]] || fail "the settings were removed"
expect "exit code" "$(run_installer 3 /S)" 0
wineserver -w
wine "$installed/uninstall.exe" /S /RemoveSettings
wineserver -w
# The company's folder goes with the launcher's when nothing else is in it.
[[ ! -e $installed && ! -e $settings ]] || fail "the settings were kept with /RemoveSettings"

echo "all installer checks passed; screenshots in $out"
