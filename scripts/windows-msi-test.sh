#!/usr/bin/env bash
# The Windows installer under wine, as a technician would use it, in a
# fresh wine prefix on a private display:
#
# 1. An older version (the same programs, built as installer 1.4.142 with a
#    file of its own) installs silently (msiexec /i /qn) without
#    administrator rights: the programs in %LOCALAPPDATA%\Programs\Varnok,
#    Start-menu shortcuts "Варнок" and "Варнок 1.3", an entry under installed
#    programs.
# 2. dist's installer upgrades it in place: one entry, of the new version,
#    the older version's own file gone, the options record as it was.
# 3. Each program starts from its Start-menu shortcut and connects to
#    varnok-unit as the zip's smoke test connects it.
# 4. It uninstalls silently (msiexec /x /qn): no install folder, no
#    shortcuts, no entry; the options record stays.
# 5. Signing: copies of a program, a DLL and the installer are signed with a
#    throwaway certificate (scripts/windows-sign.sh, as scripts/windows.sh
#    signs with a real one) and pass `osslsigncode verify`; the unsigned
#    originals do not.
#
#   scripts/windows-msi-test.sh [MSI]
# Stops everything it started: the display, wine and the units.
set -euo pipefail
cd "$(dirname "$0")/.."

msi="${1:-$(ls -t dist/varnok-*-windows-x64.msi 2>/dev/null | head -n 1)}"
[ -f "$msi" ] || { echo "no installer: run scripts/windows.sh first" >&2; exit 1; }
zip="${msi%.msi}.zip"
[ -f "$zip" ] || { echo "no zip beside $msi" >&2; exit 1; }
version="$(basename "$msi" | sed -n 's/^varnok-\([0-9.]*\)-windows-x64.msi$/\1/p')"
IFS=. read -r major minor patch build <<<"$version"

shots="$PWD/build-win-gui/msi"
source scripts/wine-desktop.sh

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

users="$WINEPREFIX/drive_c/users"
install_folder() { find "$users" -path '*/AppData/Local/Programs/Varnok' -type d; }
shortcut() { find "$users" -path "*/Start Menu/Programs/$1.lnk"; }
# The entries under installed programs: "<product code> <version>" each.
installed() {
    wine uninstaller --list 2>/dev/null | tr -d '\r' | awk -F '[|]+' '$2 == "Varnok" { print $1 }' |
        while read -r code; do
            local shown=""
            for root in HKCU HKLM; do
                shown="$(wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" \
                    /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }')"
                [ -n "$shown" ] && break
            done
            echo "$code $shown"
        done
}
msiexec() {
    local status=0
    wine msiexec "$@" || status=$?
    [ "$status" -eq 0 ] || fail "msiexec $* ended with $status"
}

echo "-- $(basename "$msi"): a per-user installer"
# Wine gives every program administrator rights, so the installer's own
# word is checked: no ALLUSERS (a per-user install), and the summary's flag
# that it needs no elevation (bit 3 of its word count, "Source" to msiinfo).
! msiinfo export "$msi" Property | grep -q '^ALLUSERS' || fail "the installer sets ALLUSERS"
source_word="$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')"
[ $((source_word & 8)) -eq 8 ] || fail "the installer asks for elevation (word count $source_word)"

echo "-- an older version, installed silently"
unpacked="$scratch/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$OLDPWD/$zip")
older="$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)"
echo "older" >"$older/older-only.txt"
older_version="$major.$minor.$patch.$((build - 1))"
scripts/windows-msi.sh "$older" "$older_version" "$scratch/older.msi"
msiexec /i "$(winepath -w "$scratch/older.msi")" /qn
folder="$(install_folder)"
[ -n "$folder" ] && [ -f "$folder/varnok.exe" ] && [ -f "$folder/varnok13.exe" ] &&
    [ -f "$folder/platforms/qwindows.dll" ] || fail "the programs are not in the install folder"
[ -f "$folder/older-only.txt" ] || fail "the older version's own file is not installed"
for name in "Варнок" "Варнок 1.3"; do
    [ -n "$(shortcut "$name")" ] || fail "no Start-menu shortcut \"$name\""
done
entries="$(installed)"
[ "$(wc -l <<<"$entries")" -eq 1 ] && [ "$(awk '{ print $2 }' <<<"$entries")" = "$major.$minor.$((build - 1))" ] ||
    fail "installed programs list: '$entries'"
echo "   ${folder#"$WINEPREFIX"/}, shortcuts Варнок and Варнок 1.3, entry $entries"

echo "-- $(basename "$msi") over it: an upgrade in place"
planted=434F4D37000000002A000000150000AA
wine reg add 'HKCU\SOFTWARE\KMOR\Varnok\Options' /v Options /t REG_BINARY /d "$planted" /f \
    >/dev/null 2>&1
msiexec /i "$(winepath -w "$msi")" /qn
entries="$(installed)"
[ "$(wc -l <<<"$entries")" -eq 1 ] && [ "$(awk '{ print $2 }' <<<"$entries")" = "$major.$minor.$build" ] ||
    fail "installed programs list after the upgrade: '$entries'"
[ ! -e "$folder/older-only.txt" ] || fail "the older version's file is still there"
[ -f "$folder/varnok.exe" ] || fail "the programs are gone after the upgrade"
[ "$(options_record)" = "$planted" ] || fail "the upgrade changed the options record: $(options_record)"
echo "   one entry, $entries; the options record as it was"

# A program started from its shortcut runs on after `start` has returned,
# until its close is done: it is found by its command line and this
# prefix.
installed_program_ended() {
    local pid
    for pid in $(pgrep -f 'Programs.Varnok.varnok' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 1
        fi
    done
}
run_program varnok "Varnok 1.4 beta" key wine start /wait /unix "$(shortcut "Варнок")"
wait_for 20 "varnok.exe ends" installed_program_ended
# run_program planted COM1 with the window at 0,0; the program keeps the
# port and where its window was.
case "$(options_record)" in
    434F4D31000000000000000000000000) fail "the installed varnok.exe did not write its options" ;;
    434F4D3100*) ;;
    *) fail "the installed varnok.exe wrote '$(options_record)' as its options" ;;
esac
run_program varnok13 "Varnok 1.3" tab wine start /wait /unix "$(shortcut "Варнок 1.3")"
wait_for 20 "varnok13.exe ends" installed_program_ended
record="$(options_record)"

echo "-- uninstalled silently"
msiexec /x "$(winepath -w "$msi")" /qn
[ -z "$(installed)" ] || fail "still under installed programs: $(installed)"
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | head -n 5)"
for name in "Варнок" "Варнок 1.3"; do
    [ -z "$(shortcut "$name")" ] || fail "the shortcut \"$name\" is still there"
done
[ "$(options_record)" = "$record" ] || fail "the uninstall changed the options record"
echo "   no install folder, no shortcuts, no entry; the options record stays: $record"

echo "-- signed with a throwaway certificate"
certificate="$scratch/certificate"
mkdir -p "$certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Varnok test signing/O=KMOR" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$certificate/key.pem" \
    -out "$certificate/cert.pem" 2>/dev/null
echo "throwaway" >"$certificate/password"
openssl pkcs12 -export -inkey "$certificate/key.pem" -in "$certificate/cert.pem" \
    -out "$certificate/cert.p12" -passout "file:$certificate/password"
signed="$scratch/signed"
mkdir -p "$signed"
cp "$older/varnok.exe" "$older/Qt6Core.dll" "$msi" "$signed/"
VARNOK_SIGN_PKCS12="$certificate/cert.p12" VARNOK_SIGN_PASSWORD_FILE="$certificate/password" \
    scripts/windows-sign.sh "$signed"/*
for file in "$signed"/*; do
    osslsigncode verify -CAfile "$certificate/cert.pem" -in "$file" >"$scratch/verify.log" 2>&1 ||
        { cat "$scratch/verify.log" >&2; fail "$(basename "$file") does not verify"; }
    original="$older/$(basename "$file")"
    [ -f "$original" ] || original="$msi"
    ! osslsigncode verify -CAfile "$certificate/cert.pem" -in "$original" >/dev/null 2>&1 ||
        fail "the unsigned $(basename "$file") verifies"
done
echo "   $(ls "$signed" | tr '\n' ' ')verify; unsigned, they do not"
echo "-- installer test passed"
