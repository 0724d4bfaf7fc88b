#!/usr/bin/env bash
# Makes the test PKI: a root CA, a TLS server certificate for a local update server, the test update
# publisher, the publishers that must be refused, and a timestamp authority.
#
#   make-test-pki.sh OUTDIR [PUBLISHER_NAME]
#
# PUBLISHER_NAME is the subject common name the launcher accepts (the build setting
# KELVRA_PUBLISHER_NAME); it defaults to "Kelvra Update Publisher". Running the script again does
# nothing when everything is there; when only the publisher name changed, the certificates that carry
# it are made again under the same root, so a launcher built with that root keeps trusting them.
#
# Every file is NAME.pem (certificate) plus NAME.key (its private key, unencrypted):
#   root             the test root CA (also root.cer, the same certificate in DER)
#   tls              server certificate for 127.0.0.1 and localhost, serverAuth
#   publisher        code-signing leaf of the publisher
#   other-publisher  code-signing leaf with another common name, from the same root
#   self-signed      code-signing certificate with the publisher's name that no root issued
#   no-codesign      leaf with the publisher's name whose extended key usage lacks codeSigning
#   expired          code-signing leaf with the publisher's name, valid only during 2020
#   tsa              timestamp authority, timeStamping (critical), valid 2019 to 2049
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 OUTDIR [PUBLISHER_NAME]" >&2
    exit 2
fi
out=$1
name=${2:-Kelvra Update Publisher}
mkdir -p "$out"
cd "$out"

everything=(root tls publisher other-publisher self-signed no-codesign expired tsa)
named=(publisher self-signed no-codesign expired)

complete() {
    local cert
    for cert in "${everything[@]}"; do
        [[ -s $cert.pem && -s $cert.key ]] || return 1
    done
    [[ -s root.cer && -f publisher-name.txt ]]
}

if complete && [[ $(<publisher-name.txt) == "$name" ]]; then
    exit 0
fi
if [[ -f publisher-name.txt && $(<publisher-name.txt) != "$name" ]]; then
    for cert in "${named[@]}"; do
        rm -f "$cert.pem" "$cert.key"
    done
fi

# `openssl ca` keeps its records in ca/; serial numbers are random, so a remade certificate never
# repeats one that a verifier may have cached.
mkdir -p ca/issued
touch ca/index.txt
cat >ca/ca.cnf <<'EOF'
[ca]
default_ca = test_ca

[test_ca]
dir = ca
database = $dir/index.txt
new_certs_dir = $dir/issued
serial = $dir/serial
default_md = sha256
policy = any_name
unique_subject = no
email_in_dn = no
copy_extensions = none

[any_name]
commonName = supplied

[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[tls]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[codesign]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[no_codesign]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[tsa]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF

# -subj separates fields with "/" and escapes with "\".
subject() {
    local cn=${1//\\/\\\\}
    printf '/CN=%s' "${cn//\//\\/}"
}

new_key() {
    openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key"
}

# issue NAME COMMON_NAME EXTENSIONS VALIDITY...: a certificate from the root (or, with -selfsign, from
# its own key), written atomically so that an interrupted run leaves no half-made certificate behind.
issue() {
    local cert=$1 cn=$2 extensions=$3
    shift 3
    new_key "$cert"
    openssl req -new -utf8 -key "$cert.key" -subj "$(subject "$cn")" -out "ca/$cert.csr"
    local signer=(-cert root.pem -keyfile root.key)
    if [[ ${1:-} == -selfsign ]]; then
        signer=(-selfsign -keyfile "$cert.key")
        shift
    fi
    local log
    if ! log=$(openssl ca -batch -notext -utf8 -rand_serial -config ca/ca.cnf -extensions "$extensions" \
        "${signer[@]}" -in "ca/$cert.csr" -out "ca/$cert.pem" "$@" 2>&1); then
        printf '%s\n' "$log" >&2
        return 1
    fi
    mv "ca/$cert.pem" "$cert.pem"
}

# The root and the timestamp authority start in the past, so that a chain can also be checked at
# the time of a timestamp made while the expired publisher was still valid.
[[ -s root.pem && -s root.key ]] ||
    issue root "Kelvra Test Root CA" root -selfsign -startdate 20190101000000Z -enddate 20491231235959Z
openssl x509 -in root.pem -outform DER -out root.cer
[[ -s tls.pem && -s tls.key ]] || issue tls "localhost" tls -days 3650
[[ -s publisher.pem && -s publisher.key ]] || issue publisher "$name" codesign -days 3650
[[ -s other-publisher.pem && -s other-publisher.key ]] ||
    issue other-publisher "Unrelated Software Publisher" codesign -days 3650
[[ -s self-signed.pem && -s self-signed.key ]] || issue self-signed "$name" codesign -selfsign -days 3650
[[ -s no-codesign.pem && -s no-codesign.key ]] || issue no-codesign "$name" no_codesign -days 3650
[[ -s expired.pem && -s expired.key ]] ||
    issue expired "$name" codesign -startdate 20200101000000Z -enddate 20210101000000Z
[[ -s tsa.pem && -s tsa.key ]] ||
    issue tsa "Kelvra Test Timestamp Authority" tsa -startdate 20190101000000Z -enddate 20491231235959Z

printf '%s' "$name" >publisher-name.txt
