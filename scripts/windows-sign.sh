#!/usr/bin/env bash
# Signs Windows programs, DLLs and installers in place with an Authenticode
# signature (osslsigncode), so that Windows names the publisher instead of
# warning of an unknown one:
#
#   VARNOK_SIGN_PKCS12=certificate.p12 scripts/windows-sign.sh FILE...
#
# VARNOK_SIGN_PKCS12       the code-signing certificate with its private key,
#                          a PKCS#12 file (.p12 or .pfx)
# VARNOK_SIGN_PASSWORD_FILE  a file holding its password, if it has one
# VARNOK_SIGN_TIMESTAMP    a time-stamping service's address (RFC 3161), so
#                          that the signature stays valid after the
#                          certificate expires; none by default
#
# scripts/windows.sh calls it for the programs and DLLs before it packs them
# and for the installer, when VARNOK_SIGN_PKCS12 is set.
set -euo pipefail

: "${VARNOK_SIGN_PKCS12:?the certificate to sign with (a PKCS#12 file)}"
options=(-pkcs12 "$VARNOK_SIGN_PKCS12" -h sha256 -n "Varnok" -i "http://www.kmor.example")
if [ -n "${VARNOK_SIGN_PASSWORD_FILE:-}" ]; then
    options+=(-readpass "$VARNOK_SIGN_PASSWORD_FILE")
fi
if [ -n "${VARNOK_SIGN_TIMESTAMP:-}" ]; then
    options+=(-ts "$VARNOK_SIGN_TIMESTAMP")
fi

for file in "$@"; do
    osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
    echo "-- signed $(basename "$file")"
done
