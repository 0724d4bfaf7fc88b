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
#   - version 3 installed, the installer of version 2 is refused (exit code 3) and leaves version 3 as it
#     was; with /AllowOlder it installs version 2;
#   - a /D= folder that holds a player's file is refused (exit code 4) and left as it was;
#   - a symbolic link at a listed place of the install folder (Wine shows a link of the host as a
#     reparse point; Wine 8 makes no junction) goes with an update and an uninstall, while the files
#     behind it stay; a link at a place the list does not name makes the update refuse the folder;
#   - a rollback that fails (a folder that differs only in letter case takes the install folder's
#     name under Wine) says so, naming the folder that holds the old launcher (exit code 5), and the
#     next run keeps that folder;
#   - the uninstaller keeps the player's settings and the log, or removes them with the box ticked
#     (/RemoveSettings).
# Files that must survive are compared byte for byte. Screenshots of the windows go to OUT_DIR.
#
#   test-installer.sh OUT_DIR
#
# Takes about two minutes on a shared two-core machine, 15 seconds of them Wine's first start and 20
# the waits for a launcher and a file that stay in use.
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
    bash "$here/make-installer.sh" --company Kelvra --product "Kelvra Launcher" "$folder" "$version.0" \
        "$work/KelvraInstaller-$version.exe" "$work/pki/publisher.pem" "$work/pki/publisher.key"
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
# Wine sets the prefix up for the first program of a session, which does nothing here: "wineboot -i"
# would set it up a second time, with a second services.exe.
wine cmd /c exit >/dev/null 2>&1
wineserver -w
windows_path() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
local_appdata=$(unix_path "$(windows_path LOCALAPPDATA)")
roaming=$(unix_path "$(windows_path APPDATA)")
installed="$local_appdata/Programs/Kelvra Launcher"
shortcut="$roaming/Microsoft/Windows/Start Menu/Programs/Kelvra Launcher.lnk"
settings="$roaming/Kelvra"
log_folder="$local_appdata/Kelvra"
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

contents_of() { # folder: every entry below it, with each file's checksum and each link's target
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r entry; do
        if [[ -L $entry ]]; then
            echo "link $entry -> $(readlink "$entry")"
        elif [[ -f $entry ]]; then
            sha256sum "$entry"
        else
            echo "folder $entry"
        fi
    done)
}
unchanged() { # what folder before
    [[ $(contents_of "$2") == "$3" ]] || fail "$1: $2 was changed"
}
no_staging_folders() {
    [[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"
}
windows_path_of() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
ocr_of() { # screenshot: the words read in it
    # Cut to the windows on the black display and enlarged: OCR reads the small text of a message box
    # on the whole display as nothing.
    convert "$out/$1.png" -trim +repage -resize 300% -colorspace Gray "$out/$1.ocr.png"
    tesseract "$out/$1.ocr.png" - 2>/dev/null | tr '\n' ' '
    rm -f "$out/$1.ocr.png"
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
expect "exit code with a file in use" "$(run_installer 3 /S)" 2
expect "installed version" "$(cat "$installed/version.txt")" "version 3"
[[ ! -e $installed.new && ! -e $installed.old ]] || fail "a staging folder was left"
# The installed files may stay in use for 10 s before the update gives up.
failed_update_in_its_window 3 13 installer-file-in-use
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
    bash "$here/make-installer.sh" --company Kelvra --product "Kelvra Launcher" "$folder" 4.0 \
        "$work/KelvraInstaller-4.exe" "$work/pki/publisher.pem" "$work/pki/publisher.key"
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

step "version 3 installed: the installer of version 2 is refused, and with /AllowOlder goes back"
before=$(contents_of "$installed")
expect "exit code of an older installer" "$(run_installer 2 /S)" 3
unchanged "the refused older installer" "$installed" "$before"
expect "DisplayVersion" "$(value_of DisplayVersion)" "3.0"
no_staging_folders
failed_update_in_its_window 2 2 installer-newer-installed
expect "exit code of the older installer in its window" "$failed_update_code" 3
words=$(ocr_of installer-newer-installed)
[[ $words == *"3.0 is installed"*"holds 2.0"* ]] || fail "the message does not name both versions: $words"
unchanged "the refused older installer in its window" "$installed" "$before"
expect "exit code with /AllowOlder" "$(run_installer 2 /S /AllowOlder)" 0
expect "installed version with /AllowOlder" "$(cat "$installed/version.txt")" "version 2"
expect "DisplayVersion with /AllowOlder" "$(value_of DisplayVersion)" "2.0"
no_staging_folders
expect "exit code of the update to 3 again" "$(run_installer 3 /S)" 0
expect "installed version" "$(cat "$installed/version.txt")" "version 3"

step "a /D= folder that holds a player's file is refused and left as it was"
games="$work/Games"
mkdir -p "$games/Saves"
echo "the player's own file" >"$games/Saves/player.sav"
before=$(contents_of "$games")
expect "exit code with a foreign /D= folder" "$(run_installer 3 /S "/D=$(windows_path_of "$games")")" 4
unchanged "the refused /D= folder" "$games" "$before"
[[ ! -e $games.new && ! -e $games.old ]] || fail "a folder was made beside $games"
expect "InstallLocation" "$(value_of InstallLocation)" "$(windows_path LOCALAPPDATA)\\Programs\\Kelvra Launcher"

step "links: a listed folder that is a link goes, the files behind it stay; an unlisted one is refused"
# Wine takes a symbolic link of the host for a reparse point; a link at the place of a listed folder
# is how a player moves part of the install elsewhere.
behind="$work/behind-the-link"
mkdir -p "$behind"
echo "a file behind the link" >"$behind/player.txt"
cp "$installed/plugins/plugin.txt" "$behind/plugin.txt"
linked_plugins() {
    rm -rf "$installed/plugins"
    ln -s "$behind" "$installed/plugins"
}
left_link_only() { # folder: gone, or holding nothing but the link (Wine 8 cannot remove a link to a folder)
    [[ ! -e $1 ]] && return 0
    [[ $(ls -A "$1") == plugins && -L $1/plugins ]] || fail "$1 holds more than the link: $(ls -A "$1")"
    rm "$1/plugins"
    rmdir "$1"
}
before=$(contents_of "$behind")
linked_plugins
expect "exit code of an update over a link" "$(run_installer 3 /S)" 0
unchanged "the files behind the link after an update" "$behind" "$before"
[[ -f $installed/plugins/plugin.txt && ! -L $installed/plugins ]] || fail "the update did not install plugins"
left_link_only "$installed.old"
linked_plugins
wine "$installed/uninstall.exe" /S
wineserver -w
unchanged "the files behind the link after an uninstall" "$behind" "$before"
left_link_only "$installed"
expect "exit code of the install after the uninstall" "$(run_installer 3 /S)" 0
ln -s "$behind" "$installed/Saves"
installed_before=$(contents_of "$installed")
expect "exit code of an update over an unlisted link" "$(run_installer 3 /S)" 4
unchanged "the install with an unlisted link" "$installed" "$installed_before"
unchanged "the files behind the unlisted link" "$behind" "$before"
rm "$installed/Saves"

step "a failed rollback names the folder of the old launcher, and the next run keeps it"
# Under Wine a folder whose name differs only in letter case takes the install folder's name as soon as
# the installer has moved that aside: the new version cannot move in, and the old one cannot move back.
shadow="$(dirname "$installed")/kelvra launcher"
mkdir "$shadow"
before=$(contents_of "$installed")
failed_update_in_its_window 3 3 installer-rollback-failed
expect "exit code of the failed rollback" "$failed_update_code" 5
words=$(ocr_of installer-rollback-failed)
[[ $words == *"Kelvra Launcher.old"* ]] || fail "the message does not name the old launcher's folder: $words"
unchanged "the old launcher after the failed rollback" "$installed.old" "$before"
[[ ! -e $installed.new ]] || fail "the new version's folder was left"
rmdir "$shadow"
expect "exit code of the next run" "$(run_installer 3 /S)" 0
unchanged "the old launcher after the next run" "$installed.old" "$before"
expect "installed version" "$(cat "$installed/version.txt")" "version 3"
# Once a launcher is installed again, the folder set aside holds only what its list names: it goes.
expect "exit code of the run after" "$(run_installer 3 /S)" 0
no_staging_folders

step "uninstall keeps the settings; with the box ticked it removes them"
# The launcher's log and its rotated copy, where the launcher writes them.
mkdir -p "$log_folder/Kelvra Launcher"
echo "a line of the log" >"$log_folder/Kelvra Launcher/launcher.log"
echo "an older line" >"$log_folder/Kelvra Launcher/launcher.log.1"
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
[[ -f $log_folder/Kelvra\ Launcher/launcher.log ]] || fail "the log was removed"
expect "exit code" "$(run_installer 3 /S)" 0
wineserver -w
wine "$installed/uninstall.exe" /S /RemoveSettings
wineserver -w
# The company's folders go with the launcher's when nothing else is in them.
[[ ! -e $installed && ! -e $settings ]] || fail "the settings were kept with /RemoveSettings"
[[ ! -e $log_folder ]] || fail "the log was kept with /RemoveSettings"

echo "all installer checks passed; screenshots in $out"
