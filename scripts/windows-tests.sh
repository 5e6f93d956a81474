#!/usr/bin/env bash
# Builds the parts of Varnok that need no Qt for 64-bit Windows with
# mingw-w64 (build-win/) and runs their tests under wine, in a wine prefix
# of their own that is thrown away afterwards.
#
# The tests that talk to a control unit meet varnok-unit, the Linux build's
# simulated unit, through COM ports: each unit serves a pseudo-terminal, and
# the prefix's registry maps a COM port to it.
#   COM5  a unit as it normally is
#   COM6  a unit that stops answering after 6 request frames
#   COM7  a unit that this script stops when the test asks it to (the
#         adapter pulled out); its port then fails
#
# Also prints the figures the tests measure: the rate of a burst of reads
# through the Windows channel against the line limit, how soon the
# connection watchdog finds a silent unit, a pulled-out adapter's cost.
#
# Needs the Linux build's varnok-unit (it builds it in build/ when missing).
# Stops everything it started: the units and wine.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs="${VARNOK_JOBS:-2}"

echo "-- building for Windows (build-win/)"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BUILD_GUI=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build build-win -j "$jobs"

unit_program=build/tools/virtual-unit/varnok-unit
if [ ! -x "$unit_program" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$jobs" --target varnok-unit
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/varnok-wine.XXXXXX")"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine wanted
unit_pids=()
watcher_pid=""

finish() {
    local status=$?
    set +e
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
    fi
    [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null && wait "$watcher_pid" 2>/dev/null
    for pid in "${unit_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
    exit "$status"
}
trap finish EXIT

# start_unit <name> <options...>: starts a unit, sets unit_port to its pty.
start_unit() {
    local name="$1"
    shift
    "$unit_program" "$@" </dev/null >"$scratch/$name.out" 2>"$scratch/$name.err" &
    unit_pids+=("$!")
    unit_last_pid="$!"
    unit_port=""
    for _ in $(seq 100); do
        unit_port="$(head -n 1 "$scratch/$name.out" 2>/dev/null || true)"
        [ -n "$unit_port" ] && return 0
        sleep 0.05
    done
    echo "varnok-unit ($name) did not start" >&2
    cat "$scratch/$name.err" >&2
    return 1
}

echo "-- wine prefix and the units"
start_unit normal
normal_port="$unit_port"
start_unit silent --silent-after-frames 6
silent_port="$unit_port"
start_unit pull
pull_port="$unit_port"
pull_pid="$unit_last_pid"
pull_file="$scratch/pull"
# Stops the unit when the test asks: its end of the line closes, as when
# the adapter is pulled out.
(
    while [ ! -e "$pull_file" ]; do sleep 0.05; done
    kill "$pull_pid"
) &
watcher_pid="$!"

wineboot -i >/dev/null 2>&1
for mapping in "COM5 $normal_port" "COM6 $silent_port" "COM7 $pull_port"; do
    set -- $mapping
    wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /t REG_SZ /d "/dev/$2" /f >/dev/null 2>&1
done
# Wine takes the port mapping when it starts again.
wineserver -k
wineserver -w
# One wine server for every test program of this run, with wine's own
# services started before the first test (two programs starting them at
# once have left one hanging at its exit).
wineserver -p
wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'

echo "-- tests under wine"
# One program at a time: most share the units, and the others take a
# fraction of a second each.
VARNOK_UNIT_PORT=COM5 VARNOK_SILENT_PORT=COM6 VARNOK_PULL_PORT=COM7 \
    VARNOK_PULL_FILE="Z:$pull_file" \
    ctest --test-dir build-win --output-on-failure --timeout 120

echo "-- figures of this run"
grep -h -E "^(burst|silent|pulled)" build-win/Testing/Temporary/LastTest.log || true
