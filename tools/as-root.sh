# Sourced by the scripts that change the system. as_root runs a command as root: directly when the
# script runs as root, through sudo otherwise. root_how says which, for the line that announces it.
if [ "$(id -u)" -eq 0 ]; then
    root_how="apt-get as root"
    as_root() { "$@"; }
else
    if ! command -v sudo >/dev/null; then
        echo "This step installs Debian packages: run it as root, or install sudo for your user." >&2
        exit 1
    fi
    root_how="sudo apt-get (sudo may ask for your password)"
    as_root() { sudo "$@"; }
fi
