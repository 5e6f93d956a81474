#!/usr/bin/env bash
# Packs the icon's PNG sizes (packaging/linux/icons/NxN/varnok.png) into
# varnok.ico, the icon both Windows programs carry: one image per size, each
# stored as the PNG it is (Windows Vista and later read PNG images in an
# icon file). The icon file is kept in the repository beside this script;
# run it again after packaging/linux/render-icons.sh.
set -euo pipefail
cd "$(dirname "$0")"

sizes=(16 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
    pngs+=("../linux/icons/${size}x${size}/varnok.png")
done

# Little-endian 16- and 32-bit numbers as bytes.
word() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
dword() { word $(($1 & 65535)); word $((($1 >> 16) & 65535)); }

{
    word 0                  # reserved
    word 1                  # an icon, not a cursor
    word "${#sizes[@]}"     # images
    offset=$((6 + 16 * ${#sizes[@]}))
    for i in "${!sizes[@]}"; do
        size=${sizes[$i]}
        bytes=$(stat -c %s "${pngs[$i]}")
        side=$((size == 256 ? 0 : size))  # 0 stands for 256
        printf "\\x$(printf %02x $side)\\x$(printf %02x $side)"
        printf '\x00\x00'   # no palette, reserved
        word 1              # colour planes
        word 32             # bits a pixel
        dword "$bytes"
        dword "$offset"
        offset=$((offset + bytes))
    done
    cat "${pngs[@]}"
} >varnok.ico
