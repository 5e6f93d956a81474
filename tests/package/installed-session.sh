#!/usr/bin/env bash
# Runs inside the clean Debian root of scripts/package-test.sh, after the
# package is installed there: starts the installed varnok-unit and then each
# installed program named on the command line, offscreen, against the
# unit's port. PRESS_CONNECT, the preloaded library, types the port in,
# presses "Подключить", keeps the session for two seconds and closes the
# window. A program passes when it says it connected, ends with status 0,
# and the unit answered frames while it ran.
# Usage: installed-session.sh PRESS_CONNECT PROGRAM...
set -euo pipefail
press_connect="$1"
shift

work="$(mktemp -d)"
mkfifo "$work/unit.in"
varnok-unit --trace <"$work/unit.in" >"$work/unit.out" 2>"$work/unit.trace" &
unit_pid=$!
exec 3>"$work/unit.in"
stop_unit() {
    echo quit >&3 || true
    exec 3>&-
    wait "$unit_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap stop_unit EXIT

port=""
for _ in $(seq 100); do
    port="$(head -n 1 "$work/unit.out")"
    [ -n "$port" ] && break
    kill -0 "$unit_pid" 2>/dev/null || { echo "varnok-unit did not start" >&2; cat "$work/unit.trace" >&2; exit 1; }
    sleep 0.05
done
[ -n "$port" ] || { echo "varnok-unit gave no port name" >&2; exit 1; }
echo "$(command -v varnok-unit) serves $port"

# Frames the unit has answered so far, from its status line.
answered() {
    local before
    before="$(wc -l <"$work/unit.out")"
    echo status >&3
    for _ in $(seq 100); do
        [ "$(wc -l <"$work/unit.out")" -gt "$before" ] && break
        sleep 0.05
    done
    tail -n 1 "$work/unit.out" | grep -oE '[0-9]+ answered' | grep -oE '[0-9]+'
}

for program in "$@"; do
    path="$(command -v "$program")" || { echo "$program is not installed" >&2; exit 1; }
    before="$(answered)"
    status=0
    env QT_QPA_PLATFORM=offscreen VARNOK_TEST_PORT="$port" LD_PRELOAD="$press_connect" \
        timeout 60 "$path" >"$work/$program.out" 2>"$work/$program.err" || status=$?
    after="$(answered)"
    cat "$work/$program.out"
    if [ "$status" -ne 0 ] || ! grep -q '^press-connect: connected: Подключен:' "$work/$program.out"; then
        echo "$path failed (status $status); its standard error:" >&2
        cat "$work/$program.err" >&2
        exit 1
    fi
    # Connecting takes about ten frames; two seconds of polling add more
    # (release 1.3 reads 10 values a second, 1.4 beta about 80).
    if [ "$((after - before))" -lt 15 ]; then
        echo "$path: the unit answered only $((after - before)) frames" >&2
        exit 1
    fi
    echo "$path connected; the unit answered $((after - before)) frames"
done
