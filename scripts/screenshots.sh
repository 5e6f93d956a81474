#!/usr/bin/env bash
# The README's pictures of the program: the real varnok on a desktop of its
# own (a private X display with the openbox window manager, so the windows
# have frames), connected to varnok-unit and driven as a user drives it.
# Writes docs/screen-information.png, docs/screen-errors.png,
# docs/screen-settings.png, docs/screen-calibration.png,
# docs/screen-about.png and docs/screen-graph.png (taken after five minutes
# connected, for the graph's 5-minute span); ends with an error, and writes
# nothing more, when a window does not reach the state its picture should
# show in time.
#
# The keys a user presses are typed with xdotool: Alt+C connects, F1, F2 and
# F3 choose the views, Alt+F4 closes. Three buttons have no key: "Обновить",
# "Калибровка..." and the menu bar's "О программе"; they are clicked with
# the X server's mouse at their centres. Where they lie inside the window
# depends on the fonts and the window manager, so the program itself tells
# the script: a library preloaded into it (tools/screenshots/widget_places.cpp)
# writes the buttons' places on the screen and what the windows show into a
# report file every 100 ms, and the script waits on that report.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${VARNOK_JOBS:-2}" \
    --target varnok varnok-unit varnok-demo-options varnok_widget_places

work="$(mktemp -d)"
pids=()
cleanup() {
    exec 7>&- 2>/dev/null || true
    # Newest first: the program, the unit, the window manager, the X server.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    if [ -s "$work/places" ]; then
        echo "-- the program's last report:" >&2
        cat "$work/places" >&2
    fi
    if [ -s "$work/varnok.out" ]; then
        echo "-- the program's output:" >&2
        cat "$work/varnok.out" >&2
    fi
    exit 1
}

# --- the desktop: Xvfb picks a free display number itself and names it ---
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
# The window manager announces itself on the root window once it manages
# windows; a window shown before that would be framed late.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    fail "openbox did not start"

# --- the unit, its commands through a fifo held open for the whole run ---
mkfifo "$work/unit.in"
./build/tools/virtual-unit/varnok-unit <"$work/unit.in" >"$work/unit.out" 2>&1 &
pids+=($!)
exec 7>"$work/unit.in"
port=""
for _ in $(seq 100); do
    port="$(head -n 1 "$work/unit.out")"
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || fail "varnok-unit gave no port name"
unit() { echo "$*" >&7; }

# --- the program, with the unit's port in its port box ---
export XDG_CONFIG_HOME="$work/config"
./build/tools/demo/varnok-demo-options "$port"
QT_QPA_PLATFORM=xcb VARNOK_PLACES_FILE="$work/places" \
    LD_PRELOAD="$PWD/build/tools/screenshots/libvarnok_widget_places.so" \
    ./build/shell/varnok >"$work/varnok.out" 2>&1 &
program=$!
pids+=("$program")

# The report's line starting with the given words, without them.
report() {
    local key="$1 "
    [ -s "$work/places" ] || return 0
    grep -m 1 -F -- "$key" "$work/places" | grep -m 1 -- "^$key" | cut -c $((${#key} + 1))- || true
}

# Waits up to SECONDS for a shell test on the report to hold.
wait_for() {
    local what="$1" seconds="$2"
    shift 2
    local tries=$((seconds * 10))
    for _ in $(seq "$tries"); do
        kill -0 "$program" 2>/dev/null || fail "the program ended while waiting for $what"
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "no $what within $seconds s"
}

window_shown() { [ "$(report "window $1" | cut -d' ' -f1)" = 1 ]; }
window_id() { report "window $1" | cut -d' ' -f2; }
# A framed window: the window manager has put its frame's sizes on it.
framed() { xprop -id "$(window_id "$1")" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "="; }
button_ready() { [ "$(report "place $1" | cut -d' ' -f1-2)" = "1 1" ]; }
connected() { grep -q "^status Подключен:" "$work/places" 2>/dev/null; }
live_values() { [ -n "$(report "cell ListView5 0 1")" ]; }
# The unit holds faults of its own; the planted one is P1904.
fault_listed() { grep -q "^cell ListView1 [0-9]* 1 P1904 " "$work/places" 2>/dev/null; }
window_hidden() { ! window_shown "$1"; }

click() {
    local place x y
    place="$(report "place $1")"
    x="$(echo "$place" | cut -d' ' -f3)"
    y="$(echo "$place" | cut -d' ' -f4)"
    xdotool mousemove --sync "$x" "$y" click 1
    # Away again, so no button is drawn as hovered in a picture.
    xdotool mousemove --sync 0 0
}

keys() {
    xdotool windowactivate --sync "$(window_id Form1)" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers "$@"
}

# The window manager puts each window into a frame window of its own, a
# child of the root window; xwd takes a frame only when a window is picked
# with the mouse, so the frame is found by walking up from the window.
frame_of() {
    local id="$1" parent root
    root="$(xwininfo -root | awk '/Window id:/ { print $4 }')"
    for _ in $(seq 10); do
        parent="$(xwininfo -tree -id "$id" | awk '/Parent window id:/ { print $4 }')"
        [ -n "$parent" ] || break
        [ "$((parent))" -eq "$((root))" ] && break
        id="$parent"
    done
    echo "$id"
}

# Where a window lies on the screen: "X Y WIDTH HEIGHT".
geometry_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

# Takes the window with its frame. The dialogs' windows have a depth of
# their own (32 bits, the screen's is 24), and the X server leaves the
# pixels of such a window undefined in a picture of its frame or of the
# whole screen (black here), so the frame and the window are taken apart
# and the window is pasted into the frame where it lies. Colours are then
# reduced to a palette of 256, which keeps the pictures small without a
# visible change.
shot() {
    local name="$1" window="$2" client frame fx fy w h cx cy
    sleep 0.5  # the last repaint
    client="$(window_id "$window")"
    frame="$(frame_of "$client")"
    read -r fx fy w h <<<"$(geometry_of "$frame")"
    read -r cx cy _ _ <<<"$(geometry_of "$client")"
    xwd -silent -id "$frame" | xwdtopnm >"$work/frame.pnm" 2>/dev/null
    xwd -silent -id "$client" | xwdtopnm >"$work/client.pnm" 2>/dev/null
    pnmpaste "$work/client.pnm" $((cx - fx)) $((cy - fy)) "$work/frame.pnm" 2>/dev/null |
        pnmdepth 255 | pnmquant 256 2>/dev/null | pnmtopng -compression 9 >"$work/$name.png" 2>/dev/null
    [ -s "$work/$name.png" ] || fail "no picture of $window for $name"
    echo "screenshots: $name, $w x $h ($(stat -c %s "$work/$name.png") bytes)"
}

started=$SECONDS
wait_for "main window" 30 window_shown Form1
wait_for "frame around the main window" 10 framed Form1

keys alt+c
wait_for "connection to the unit" 30 connected
connected_at=$SECONDS

# Information: the graph shows 24 seconds; a good part of it should hold curves.
keys F1
wait_for "live values in the Information view" 20 live_values
sleep 20
shot screen-information Form1

# Errors: a fault planted in the unit (P1904, byte 33 of the fault block
# 0x40: "Повторяющаяся"), then "Обновить".
unit "fault 16 3 4"
keys F2
wait_for "an enabled \"Обновить\"" 10 button_ready Form1.Button2
click Form1.Button2
wait_for "the planted fault in the Errors view" 20 fault_listed
shot screen-errors Form1

# Settings: "Калибровка..." is enabled once the unit has said pedal 1 is in use.
keys F3
wait_for "an enabled \"Калибровка...\"" 20 button_ready Form1.Button5
sleep 1  # the rest of the settings' values
shot screen-settings Form1

click Form1.Button5
wait_for "the calibration dialog" 10 window_shown Form2
wait_for "a frame around the calibration dialog" 10 framed Form2
unit "pedal 30"
sleep 2  # the gauge follows the pedal reading
shot screen-calibration Form2
click Form2.Button2
wait_for "the calibration dialog to close" 10 window_hidden Form2

click Form1.N3
wait_for "the About box" 10 window_shown Form3
wait_for "a frame around the About box" 10 framed Form3
shot screen-about Form3
click Form3.Button1
wait_for "the About box to close" 10 window_hidden Form3

# The graph, paused at a span of 5 minutes with its cursor, once the unit
# has been connected that long: a click on the plot pauses it (and gives
# the graph the keys), "-" twice makes the span 5 minutes, and a click puts
# the cursor there. The pointer stays where it clicked.
keys F1
wait_for "the graph" 10 button_ready Form1.GraphArea
while [ $((SECONDS - connected_at)) -lt 305 ]; do sleep 1; done
place="$(report "place Form1.GraphArea")"
xdotool mousemove --sync "$(echo "$place" | cut -d' ' -f3)" "$(echo "$place" | cut -d' ' -f4)" click 1
xdotool key --clearmodifiers minus minus
sleep 0.5
xdotool click 1
shot screen-graph Form1
xdotool mousemove --sync 0 0

# Closing the window ends the session with the unit as a user's would.
keys alt+F4
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program did not close"
unit quit

mkdir -p docs
for name in screen-information screen-errors screen-settings screen-calibration screen-about \
    screen-graph; do
    cp "$work/$name.png" "docs/$name.png"
done
echo "screenshots: docs/screen-*.png written in $((SECONDS - started)) s"
