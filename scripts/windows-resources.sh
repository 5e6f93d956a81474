#!/usr/bin/env bash
# Checks the resources of Windows programs, as mingw-w64's objdump lists
# them: each must carry its icon (an icon group named IDI_ICON1, resource
# type 14, which Explorer, the taskbar and Qt's windows show), its version
# resource (type 16) and its application manifest (type 24, id 1), and the
# manifest must be well-formed XML that asks for version 6 of the common
# controls, names Windows 10 and 11 as supported and makes the program
# per-monitor DPI aware (version 2, as Qt does). Windows refuses to start a
# program whose manifest is malformed; wine starts it all the same, so the
# smoke tests would not show it.
#
#   scripts/windows-resources.sh PROGRAM.exe...
set -euo pipefail

triplet=x86_64-w64-mingw32
status=0

fail() {
    echo "FAIL: $1: $2" >&2
    status=1
}

# "<type> <name> <RVA> <size>" for each resource the program carries, from
# objdump's listing of the resource directory: types at the first level,
# names or ids at the second, languages at the third, then the data. Types
# and ids are decimal, addresses and sizes hexadecimal.
resources() {
    ${triplet}-objdump -p "$1" | awk '
        /^The .rsrc Resource Directory section:/ { inside = 1; next }
        !inside { next }
        /^$/ { exit }
        /^[0-9a-f]+   Entry: ID: / { type = $4; next }
        /^[0-9a-f]+   Entry: name: / { type = "named"; next }
        /^[0-9a-f]+     Entry: ID: / { name = $4; next }
        /^[0-9a-f]+     Entry: name: / { sub(/.*\]: /, ""); sub(/, Value:.*/, ""); name = $0; next }
        /Leaf: Addr: / { gsub(/,/, ""); print type, name, $4, $6 }
    ' | tr -d , | while read -r type name address size; do
        case "$type" in 0x*) type=$((16#${type#0x})) ;; esac
        case "$name" in 0x*) name=$((16#${name#0x})) ;; esac
        echo "$type $name $address $size"
    done
}

# The bytes of the resource at RVA <rva>, <size> long.
resource_bytes() {
    local file="$1" rva="$2" size="$3" base vma offset
    base=$((16#$(${triplet}-objdump -p "$file" | awk '$1 == "ImageBase" { print $2 }')))
    read -r vma offset < <(${triplet}-objdump -h "$file" |
        awk '$2 == ".rsrc" { print $4, $6 }')
    dd if="$file" bs=1 skip=$((rva - (16#$vma - base) + 16#$offset)) count=$((size)) \
        status=none
}

for program in "$@"; do
    name="$(basename "$program")"
    listed="$(resources "$program")"
    grep -q '^14 IDI_ICON1 ' <<<"$listed" || fail "$name" "no icon group IDI_ICON1 (type 14)"
    [ "$(grep -c '^3 ' <<<"$listed")" -ge 1 ] || fail "$name" "no icon images (type 3)"
    grep -q '^16 1 ' <<<"$listed" || fail "$name" "no version resource (type 16)"
    manifest_entry="$(grep '^24 1 ' <<<"$listed" || true)"
    if [ -z "$manifest_entry" ]; then
        fail "$name" "no application manifest (type 24, id 1)"
        continue
    fi
    read -r _ _ rva size <<<"$manifest_entry"
    manifest="$(resource_bytes "$program" "$rva" "$size")"
    if ! xmllint --noout - <<<"$manifest"; then
        fail "$name" "the manifest is not well-formed XML"
        continue
    fi
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
        fail "$name" "the manifest does not ask for common controls 6"
    grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" ||
        fail "$name" "the manifest does not name Windows 10 and 11"
    grep -q '>PerMonitorV2</dpiAwareness>' <<<"$manifest" ||
        fail "$name" "the manifest does not make the program per-monitor DPI aware (v2)"
    echo "-- $name: icon ($(grep -c '^3 ' <<<"$listed") images), version resource, manifest ($((size)) bytes, well-formed)"
done
exit "$status"
