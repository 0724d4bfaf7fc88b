#!/usr/bin/env bash
# Starts the installed launcher (found on PATH) with a fresh home folder on the display in $DISPLAY,
# waits for its window titled "Kelvra Launcher" and then for the setup page: the orange page with
# the folder button across its middle. Saves the window's picture as OUT_FOLDER/installed-setup-page.png.
#   check_installed_launcher.sh OUT_FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
home=$(mktemp -d)
launcher=""
cleanup() {
    if [ -n "$launcher" ]; then
        kill "$launcher" 2>/dev/null || true
        wait "$launcher" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    kelvra-launcher >"$out/launcher.log" 2>&1 &
launcher=$!

window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name '^Kelvra Launcher$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$launcher" 2>/dev/null || { echo "The installed launcher ended early:"; cat "$out/launcher.log"; exit 1; }
    sleep 0.5
done
if [ -z "$window" ]; then
    echo "No window titled \"Kelvra Launcher\" appeared"
    exit 1
fi
echo "Window \"$(xdotool getwindowname "$window")\" appeared"

# The loading page is orange too, with a small busy indicator in the middle; the setup page has the
# wide folder button there. So: most of the window orange (#FF9800), and a run of other colours
# across the middle row wider than a busy indicator.
shot="$out/installed-setup-page.png"
for _ in $(seq 1 60); do
    import -window "$window" "$shot"
    orange=$(convert "$shot" -fuzz 6% -fill black +opaque '#FF9800' -fill white -opaque '#FF9800' \
             -format '%[fx:mean]' info:)
    middle=$(convert "$shot" -gravity center -crop 100%x1+0+0 +repage -fuzz 6% -fill white +opaque '#FF9800' \
             -fill black -opaque '#FF9800' -format '%[fx:round(mean*w)]' info:)
    if awk -v o="$orange" -v m="$middle" 'BEGIN { exit !(o > 0.8 && m > 150) }'; then
        echo "The setup page is shown: $(awk -v o="$orange" 'BEGIN { printf "%.0f", o * 100 }')% of the window orange, $middle px of the middle row not"
        exit 0
    fi
    sleep 0.5
done
echo "The setup page did not appear: $orange of the window orange, $middle px of the middle row not (see $shot)"
exit 1
