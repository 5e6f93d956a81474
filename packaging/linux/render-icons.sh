#!/usr/bin/env bash
# Renders the PNG sizes of the icon from varnok.svg into icons/NxN/varnok.png.
# The PNGs are kept in the repository, so building the package needs no SVG
# renderer; run this again after changing the SVG. Needs rsvg-convert
# (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"

for size in 16 32 48 64 128 256; do
    mkdir -p "icons/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" varnok.svg -o "icons/${size}x${size}/varnok.png"
done
