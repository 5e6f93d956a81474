#!/usr/bin/env bash
# Smoke test of the Windows zip under wine, as a technician would use it:
# unpacks dist/varnok-<version>-windows-x64.zip into a fresh wine prefix,
# maps COM1 to varnok-unit's pseudo-terminal, starts varnok.exe with COM1 in
# its options record, presses "Подключить" (Alt+C), and checks on the unit's
# trace that the whole connect went over the line and that the Information
# view polls; closes the window and checks the session was ended on the
# line and the options record written. Then the same for varnok13.exe, whose
# port box starts with "COM1", by Tab and Space on "Подключить".
#
# The windows open on a private X display (Xvfb); a screenshot of each goes
# to build-win-gui/smoke/varnok.png and varnok13.png (the whole display when
# a check fails).
#
#   scripts/windows-smoke.sh [ZIP]
# Stops everything it started: the display, wine and the units.
set -euo pipefail
cd "$(dirname "$0")/.."

zip="${1:-$(ls -t dist/varnok-*-windows-x64.zip 2>/dev/null | head -n 1)}"
[ -f "$zip" ] || { echo "no zip: run scripts/windows.sh first" >&2; exit 1; }

shots="$PWD/build-win-gui/smoke"
source scripts/wine-desktop.sh

echo "-- a fresh wine prefix, the zip unpacked into C:\\Varnok"
unpack_zip "$zip"

run_program varnok "Varnok 1.4 beta" key wine "$windows_folder\\varnok.exe"
# run_program planted COM1 with the window at 0,0; the program keeps the
# port and where its window was.
record="$(options_record)"
case "$record" in
    434F4D31000000000000000000000000) echo "FAIL: the options record was not written" >&2; exit 1 ;;
    434F4D3100*) echo "   options record written: $record" ;;
    *) echo "FAIL: options record after closing: '$record'" >&2; exit 1 ;;
esac
run_program varnok13 "Varnok 1.3" tab wine "$windows_folder\\varnok13.exe"
echo "-- smoke test passed"
