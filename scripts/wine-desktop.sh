# Sourced by the scripts that run the Windows programs under wine on a
# private display (scripts/windows-smoke.sh, scripts/windows-msi-test.sh):
# a fresh wine prefix, a private X display (Xvfb), varnok-unit on a
# pseudo-terminal mapped as COM1, and a program connected to it as a
# technician would connect it. Each of them stops everything it started
# when the calling script ends.
#
# The caller sets `shots` (where screenshots go) first; it then has
# `scratch` (a temporary folder, removed at the end) and WINEPREFIX.

unit_program=build/tools/virtual-unit/varnok-unit
if [ ! -x "$unit_program" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "${VARNOK_JOBS:-2}" --target varnok-unit
fi

mkdir -p "$shots"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/varnok-wine.XXXXXX")"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No .NET or browser engine wanted, and no menu entries of the desktop
# outside the prefix for the shortcuts an installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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

wineboot -i >/dev/null 2>&1

# unpack_zip <zip>: unpacks the zip into C:\Varnok of the prefix; sets
# `folder` to its program folder and `windows_folder` to that folder's
# Windows path.
unpack_zip() {
    folder="$WINEPREFIX/drive_c/Varnok"
    mkdir -p "$folder"
    (cd "$folder" && cmake -E tar xf "$OLDPWD/$1")
    folder="$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    windows_folder="C:\\Varnok\\$(basename "$folder")"
}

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

# options_record: the options record's 16 bytes in hexadecimal, or nothing.
options_record() {
    wine reg query 'HKCU\SOFTWARE\KMOR\Varnok\Options' /v Options 2>/dev/null | tr -d '\r' |
        awk '$1 == "Options" { print $3 }'
}

# run_program <name> <caption> <connect: key (Alt+C) | tab (Tab, Space)> <command...>
# Starts varnok-unit and maps COM1 to it, plants COM1 in the options record,
# starts the program with the command, connects, checks the connect and
# the polling on the unit's trace, keeps a screenshot as $shots/<name>.png,
# closes the window (Alt+F4) and checks that the session was ended on the
# line.
run_program() {
    local name="$1" caption="$2" connect="$3" port window
    shift 3
    echo "-- $name"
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

    "$@" >"$scratch/program.log" 2>&1 &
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
        screenshot "$name-failed"
        echo "   the screen then: ${shots#"$PWD"/}/$name-failed.png" >&2
        echo "   the program's first frames (baud, service):" $(program_services | head -n 8) >&2
        return 1
    fi
    sleep 2
    screenshot "$name" "$window"
    echo "   connected; $(program_services | grep -c '^57600 A0$') reads polled; screenshot ${shots#"$PWD"/}/$name.png"

    xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
    wait_for 20 "the program ends when its window closes" window_gone
    wait "$program_pid" || { echo "FAIL: $name exited with $?" >&2; return 1; }
    program_pid=""
    wait_for 5 "StopDiagnosticSession and StopCommunication on the line" session_ended
    echo "   closed; the session was ended on the line"

    kill "$unit_pid"
    wait "$unit_pid" 2>/dev/null || true
    unit_pid=""
}
