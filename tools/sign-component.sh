#!/usr/bin/env bash
# Signs a PE file (a companion component or the installer) with Authenticode, SHA-256.
#
#   sign-component.sh IN OUT CERT KEY [extra osslsigncode sign arguments]
#
# CERT is the signer's certificate (PEM, the signer first, followed by any intermediates), KEY its
# unencrypted private key. Works with osslsigncode 2.5 and later. OUT appears only once it is signed
# in full, so an interrupted signing never leaves a file that looks finished.
set -euo pipefail

if [[ $# -lt 4 ]]; then
    echo "usage: $0 IN OUT CERT KEY [osslsigncode sign arguments...]" >&2
    exit 2
fi
in=$1 out=$2 cert=$3 key=$4
shift 4

partial="$out.partial.$$"
trap 'rm -f "$partial"' EXIT
rm -f "$partial"
osslsigncode sign -h sha256 -certs "$cert" -key "$key" "$@" -in "$in" -out "$partial" >/dev/null
mv -f "$partial" "$out"
