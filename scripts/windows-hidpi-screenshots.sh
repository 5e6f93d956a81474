#!/usr/bin/env bash
# Screenshots of both Windows programs under wine with the display at 120
# and 144 DPI (Windows' 125 % and 150 %, wine's LogPixels), each connected
# to varnok-unit in the Information view: docs/windows-varnok-120.png,
# docs/windows-varnok-144.png, docs/windows-varnok13-120.png and
# docs/windows-varnok13-144.png. Takes the zip scripts/windows.sh made.
#
#   scripts/windows-hidpi-screenshots.sh [ZIP]
set -euo pipefail
cd "$(dirname "$0")/.."

zip="${1:-$(ls -t dist/varnok-*-windows-x64.zip 2>/dev/null | head -n 1)}"
[ -f "$zip" ] || { echo "no zip: run scripts/windows.sh first" >&2; exit 1; }

shots="$PWD/docs"
source scripts/wine-desktop.sh
unpack_zip "$zip"

for dpi in 120 144; do
    # Read when wine starts again, which run_program does.
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >/dev/null 2>&1
    run_program "windows-varnok-$dpi" "Varnok 1.4 beta" key wine "$windows_folder\\varnok.exe"
    run_program "windows-varnok13-$dpi" "Varnok 1.3" tab wine "$windows_folder\\varnok13.exe"
done
ls -l docs/windows-varnok*-1[24]?.png
