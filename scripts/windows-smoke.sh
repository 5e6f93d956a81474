#!/usr/bin/env bash
# Smoke test of the Windows zip under wine, as a technician would use it:
# unpacks dist/varnok-<version>-windows-x64.zip into a fresh wine prefix,
# maps COM1 to varnok-unit's pseudo-terminal, starts varnok.exe with COM1 in
# its options record, presses "Подключить" (Alt+C), and checks on the unit's
# trace that the whole connect went over the line and that the Information
# view polls; closes the window and checks the session was ended on the line
# and the options record written. Then the same for varnok13.exe, whose port
# box starts with "COM1", by Tab and Space on "Подключить".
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
unit_program=build/tools/virtual-unit/varnok-unit
if [ ! -x "$unit_program" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "${VARNOK_JOBS:-2}" --target varnok-unit
fi

shots="$PWD/build-win-gui/smoke"
mkdir -p "$shots"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/varnok-smoke.XXXXXX")"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine wanted
xvfb_pid=""
unit_pid=""
program_pid=""

finish() {
    local status=$?
    set +e
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
    for pid in "$program_pid" "$unit_pid" "$xvfb_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ "$status" -ne 0 ] && [ -f "$scratch/unit.err" ]; then
        echo "-- the unit's trace:" >&2
        tail -n 30 "$scratch/unit.err" >&2
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap finish EXIT

# A private display, on the first free number from 90.
for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

echo "-- a fresh wine prefix, the zip unpacked into C:\\Varnok"
wineboot -i >/dev/null 2>&1
folder="$WINEPREFIX/drive_c/Varnok"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$OLDPWD/$zip")
folder="$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
windows_folder="C:\\Varnok\\$(basename "$folder")"

# The frames the program sent, as "<baud> <service>" per line, from the trace.
program_services() {
    # A format byte with a zero length (80, C0) has the length byte after
    # the addresses, so the service comes one byte later.
    awk '$3 == "rx" { print $2, ($4 ~ /^[048C]0$/) ? $8 : $7 }' "$scratch/unit.err"
}

# wait_for <seconds> <what> <command...>: polls the command until it succeeds.
wait_for() {
    local seconds="$1" what="$2"
    shift 2
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    echo "FAIL: $what within $seconds s" >&2
    return 1
}

connected_and_polling() {
    local services
    services="$(program_services)"
    # StartCommunication and StartDiagnosticSession at 9600, TesterPresent and
    # the identification at 57600, then reads.
    printf '%s\n' "$services" | head -n 4 | tr '\n' ' ' |
        grep -q '^9600 81 9600 10 57600 3E 57600 1A $' || return 1
    [ "$(printf '%s\n' "$services" | grep -c '^57600 A0$')" -ge 30 ]
}

session_ended() {
    program_services | grep -q '^57600 20$' && program_services | grep -q '^9600 82$'
}

window_gone() {
    ! kill -0 "$program_pid" 2>/dev/null
}

# screenshot <name> [window]: the window, or the whole display, as
# $shots/<name>.png.
screenshot() {
    local target=(-root)
    [ -n "${2:-}" ] && target=(-id "$2")
    xwd "${target[@]}" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$1.png" 2>/dev/null
}

# run_program <exe> <caption> <connect: key (Alt+C) | tab (Tab, Space)>
run_program() {
    local exe="$1" caption="$2" connect="$3" port window
    echo "-- $exe"
    "$unit_program" --trace </dev/null >"$scratch/unit.out" 2>"$scratch/unit.err" &
    unit_pid=$!
    wait_for 5 "varnok-unit gives its port" test -s "$scratch/unit.out"
    port="/dev/$(head -n 1 "$scratch/unit.out")"

    wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$port" /f >/dev/null 2>&1
    # COM1 in the options record, window place 0,0 (the window is centred).
    wine reg add 'HKCU\SOFTWARE\KMOR\Varnok\Options' /v Options /t REG_BINARY \
        /d 434F4D31000000000000000000000000 /f >/dev/null 2>&1
    wineserver -k
    wineserver -w

    wine "$windows_folder\\$exe" >"$scratch/program.log" 2>&1 &
    program_pid=$!
    wait_for 60 "the window \"$caption\" opens" \
        sh -c "xdotool search --onlyvisible --name '^$caption\$' >/dev/null 2>&1"
    window="$(xdotool search --onlyvisible --name "^$caption\$" | head -n 1)"
    sleep 1
    if [ "$connect" = key ]; then
        xdotool windowfocus --sync "$window" key --clearmodifiers alt+c
    else
        # The port box has the focus at start; Tab goes on to "Подключить".
        xdotool windowfocus --sync "$window" key --clearmodifiers Tab space
    fi
    if ! wait_for 30 "the connect and polling on the line" connected_and_polling; then
        screenshot "${exe%.exe}-failed"
        echo "   the screen then: ${shots#"$PWD"/}/${exe%.exe}-failed.png" >&2
        return 1
    fi
    sleep 2
    screenshot "${exe%.exe}" "$window"
    echo "   connected; $(program_services | grep -c '^57600 A0$') reads polled; screenshot ${shots#"$PWD"/}/${exe%.exe}.png"

    xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
    wait_for 20 "the program ends when its window closes" window_gone
    wait "$program_pid" || { echo "FAIL: $exe exited with $?" >&2; return 1; }
    program_pid=""
    wait_for 5 "StopDiagnosticSession and StopCommunication on the line" session_ended
    echo "   closed; the session was ended on the line"

    kill "$unit_pid"
    wait "$unit_pid" 2>/dev/null || true
    unit_pid=""
}

run_program varnok.exe "Varnok 1.4 beta" key
record="$(wine reg query 'HKCU\SOFTWARE\KMOR\Varnok\Options' /v Options 2>/dev/null | tr -d '\r' |
    awk '$1 == "Options" { print $3 }')"
case "$record" in
    434F4D3100*) echo "   options record written: $record" ;;
    *) echo "FAIL: options record after closing: '$record'" >&2; exit 1 ;;
esac
run_program varnok13.exe "Varnok 1.3" tab
echo "-- smoke test passed"
