#!/usr/bin/env bash
# The Debian package's round trip: builds the product (preset default) and its package with CPack,
# installs the package with apt-get, checks the installed desktop entry, AppStream metadata and licences,
# starts the installed launcher in a virtual display with a fresh home folder and checks that its
# window shows the orange setup page, then removes the package. Installing and removing need root:
# the script uses apt-get directly as root and sudo otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/as-root.sh

cmake --preset default
cmake --build --preset default
rm -f build-release/kelvra-launcher_*.deb
cpack --preset default
packages=(build-release/kelvra-launcher_*_amd64.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "Expected one kelvra-launcher_<version>_amd64.deb in build-release" >&2
    exit 1
fi
package=${packages[0]}
echo "Built $package"
dpkg-deb --field "$package" Package Version Architecture Depends Recommends

id=org.kelvra.Launcher
remove() { as_root apt-get remove -y -qq -o DPkg::Lock::Timeout=600 kelvra-launcher >/dev/null; }
echo "Installing the package with $root_how"
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "./$package" >/dev/null
trap remove EXIT

desktop-file-validate "/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml"
for size in 48 128 256; do
    identify -format "%wx%h " "/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
echo
# The typeface the executable carries comes with its licence.
grep -q "Apache License" /usr/share/doc/kelvra-launcher/licenses/Roboto.txt
xvfb-run -a -s "-screen 0 1280x800x24" bash tests/package/check_installed_launcher.sh build-release/package-test

remove
trap - EXIT
if dpkg-query -W -f='${Status}' kelvra-launcher 2>/dev/null | grep -q "install ok installed"; then
    echo "The package is still installed after its removal" >&2
    exit 1
fi
echo "Package round trip passed"
