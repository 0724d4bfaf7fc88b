#!/usr/bin/env bash
# Makes KelvraInstaller.exe from the deployed Windows launcher folder with NSIS, signed by the update
# publisher: the launcher's executable inside it, the uninstaller it writes and the installer itself.
#
#   make-installer.sh --company NAME --product NAME DEPLOYED_FOLDER VERSION OUTPUT [CERT KEY]
#
# The company and product names are the build's (KELVRA_COMPANY_NAME, KELVRA_PRODUCT_NAME, which the
# launcher's version resource carries): they name the installer, the install folder and the per-user
# folders its uninstaller removes, by the launcher's own rules for folder names. DEPLOYED_FOLDER holds
# kelvra-launcher.exe and everything it needs; it is not changed (the signed executable goes into a
# copy). VERSION is the launcher's version, such as 2.0 or 3.0.1. CERT and KEY
# are the publisher's signing certificate chain (PEM, the signer first) and its unencrypted private key;
# without them nothing is signed, and the launcher refuses such an installer.
#
# Signing with a publisher's own certificate: export the code-signing certificate and its chain as
# PEM and the key unencrypted (for example `openssl pkcs12 -in publisher.pfx -nokeys -out cert.pem`
# and `openssl pkcs12 -in publisher.pfx -nocerts -nodes -out key.pem`), keep the key on the signing
# machine only, and pass both here. The launcher must be built with KELVRA_PUBLISHER_NAME set to the
# certificate's subject common name (and KELVRA_PUBLISHER_ROOT_PEM when its chain ends at a root
# outside the public code-signing PKI). A key kept in a hardware token is used the same way through
# osslsigncode's -pkcs11engine/-pkcs11module options, by calling tools/sign-component.sh with them.
set -euo pipefail

usage() {
    echo "usage: $0 --company NAME --product NAME DEPLOYED_FOLDER VERSION OUTPUT [CERT KEY]" >&2
    exit 2
}
company= product= named=0
while [[ $# -gt 0 && $1 == --* ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
    --company) company=$2 ;;
    --product) product=$2 ;;
    *) usage ;;
    esac
    named=$((named + 1))
    shift 2
done
if [[ $named -ne 2 || ($# -ne 3 && $# -ne 5) ]]; then
    usage
fi
deployed=$1 version=$2 output=$3 cert=${4:-} key=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
sign="$source_dir/tools/sign-component.sh"

if [[ ! -f $deployed/kelvra-launcher.exe ]]; then
    echo "$deployed has no kelvra-launcher.exe" >&2
    exit 1
fi
if [[ ! $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]]; then
    echo "the version must be one to four numbers separated by dots, not '$version'" >&2
    exit 2
fi
# The version resource takes four numbers.
numbers=$version
while [[ $(tr -cd . <<<"$numbers" | wc -c) -lt 3 ]]; do
    numbers+=.0
done

# A name as a Windows folder name, by the rules of src/platform/foldername.cpp, which the launcher
# names its own folders by: each of < > : " / \ | ? * becomes "_", trailing blanks and dots go, and the
# name is cut to 255 characters.
folder_name() {
    local name=${1//[<>:\"\/\\|?*]/_}
    while [[ $name == *" " || $name == *. ]]; do
        name=${name%?}
    done
    printf '%s' "${name:0:255}"
}
# A text inside a quoted string of the NSIS script: "$" and '"' have meanings there.
nsis_text() {
    local text=${1//\$/\$\$}
    printf '%s' "${text//\"/\$\\\"}"
}
company_folder=$(folder_name "$company")
# Without a product name the launcher names its folder after its executable.
product_folder=$(folder_name "${product:-kelvra-launcher}")
data_folder=$product_folder
if [[ -n $company_folder ]]; then
    data_folder="$company_folder\\$product_folder"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$deployed" "$work/folder"
convert "$source_dir/assets/logo.png" -background none -define icon:auto-resize=256,64,48,32,16 "$work/installer.ico"

# The install list: every folder and file the installer puts into the install folder, itself and the
# uninstaller among them, each folder before what it holds (the installer relies on that order), folders
# with a trailing backslash, in UTF-16LE with Windows line ends and no byte-order mark.
python3 - "$work/folder" "$work/install-list.txt" <<'EOF'
import os
import sys

folder, list_path = sys.argv[1], sys.argv[2]
entries = ["install-list.txt", "uninstall.exe"]


def walk(path, prefix):
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.isdir(full) and not os.path.islink(full):
            entries.append(prefix + name + "\\")
            walk(full, prefix + name + "\\")
        else:
            entries.append(prefix + name)


walk(folder, "")
with open(list_path, "wb") as out:
    out.write("".join(entry + "\r\n" for entry in entries).encode("utf-16-le"))
EOF

defines=(-DSOURCE="$work/folder" -DLIST="$work/install-list.txt" -DVERSION="$numbers" -DDISPLAY_VERSION="$version"
         -DOUTFILE="$work/installer.exe" -DICON="$work/installer.ico" -DPRODUCT="$(nsis_text "$product")"
         -DCOMPANY="$(nsis_text "$company")" -DPRODUCT_FOLDER="$(nsis_text "$product_folder")"
         -DDATA_FOLDER="$(nsis_text "$data_folder")")
if [[ -n $company_folder ]]; then
    defines+=(-DCOMPANY_FOLDER="$(nsis_text "$company_folder")")
fi
if [[ -n $cert ]]; then
    bash "$sign" "$deployed/kelvra-launcher.exe" "$work/folder/kelvra-launcher.exe" "$cert" "$key"
    # makensis runs this on the uninstaller it has just made, %1 being its path.
    printf 'exec bash %q "$1" "$1" %q %q\n' "$sign" "$(realpath "$cert")" "$(realpath "$key")" >"$work/sign-uninstaller.sh"
    defines+=(-DSIGN_UNINSTALLER="bash $work/sign-uninstaller.sh %1")
else
    echo "make-installer.sh: no certificate given; the installer is not signed" >&2
fi

makensis -V2 -NOCD "${defines[@]}" "$source_dir/packaging/windows/installer.nsi"
mkdir -p "$(dirname "$output")"
if [[ -n $cert ]]; then
    bash "$sign" "$work/installer.exe" "$output" "$cert" "$key"
else
    mv -f "$work/installer.exe" "$output"
fi
