#!/usr/bin/env bash
# The README's pictures of the program: the real varnok on a desktop of its
# own (a private X display with the openbox window manager, so the windows
# have frames), connected to varnok-unit and driven as a user drives it.
# Writes docs/screen-information.png, docs/screen-errors.png,
# docs/screen-report.png (the fault report's page, from its PDF),
# docs/screen-settings.png, docs/screen-backups.png ("Копии настроек"),
# docs/screen-calibration.png, docs/screen-about.png, docs/screen-graph.png
# (taken after five minutes connected, for the graph's 5-minute span),
# docs/screen-adapter-check.png ("Проверка адаптера..." on the unit's port,
# disconnected) and docs/screen-playback.png (a recording of the drive
# played back); ends
# with an error, and writes nothing more, when a window does not reach the
# state its picture should show in time.
#
# The keys a user presses are typed with xdotool: Alt+C connects, F1, F2 and
# F3 choose the views, Ctrl+P makes the fault report, Alt+F4 closes. Some
# buttons have no key: "Обновить", "Калибровка...", the menu bar's "О
# программе" and "Сервис" → "Копии настроек..."; they are clicked with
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
# Its documents folder (where the report goes) and data folder (the settings
# backups) are the run's own.
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME"
echo "XDG_DOCUMENTS_DIR=\"$work/documents\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
./build/tools/demo/varnok-demo-options "$port"
# Recordings and reports go to the run's documents folder, by the
# program's own setting too.
mkdir -p "$work/documents"
printf '\n[Service]\nDocumentsFolder=%s\n' "$work/documents" >>"$work/config/KMOR/Varnok.conf"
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
disconnected() { grep -q "^status Отключен" "$work/places" 2>/dev/null; }
recording() { grep -q "^status Запись: " "$work/places" 2>/dev/null; }
not_recording() { ! recording; }
# The playback's time: "MM:SS,d из MM:SS,d".
played_seconds() {
    grep -m 1 -E "^status [0-9]+:[0-9]{2},[0-9] из" "$work/places" 2>/dev/null |
        awk '{ split($2, t, /[:,]/); print t[1] * 60 + t[2] }'
}
played_at_least() { local s; s="$(played_seconds)"; [ -n "$s" ] && [ "$s" -ge "$1" ]; }
live_values() { [ -n "$(report "cell ListView5 0 1")" ]; }
# The unit holds faults of its own; the planted one is P1904.
fault_listed() { grep -q "^cell ListView1 [0-9]* 1 P1904 " "$work/places" 2>/dev/null; }
window_hidden() { ! window_shown "$1"; }
report_saved() { grep -q "^box Отчёт сохранён" "$work/places" 2>/dev/null; }
no_box() { ! grep -q "^box " "$work/places" 2>/dev/null; }
adapter_checked() { grep -q "^adapter Ответ блока" "$work/places" 2>/dev/null; }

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

# The fault report of the same faults: saved as PDF in the documents folder;
# the box that offers to open or print it is closed with Escape. The picture
# is the PDF's page as the viewer shows it.
keys ctrl+p
wait_for "the box saying the report was saved" 20 report_saved
xdotool key --clearmodifiers Escape
wait_for "the report's box to close" 10 no_box
report_pdf="$(find "$work/documents" -name '*.pdf' | head -n 1)"
[ -n "$report_pdf" ] || fail "no report in $work/documents"
pdftoppm -png -r 72 -singlefile "$report_pdf" "$work/report-page"
pngtopnm "$work/report-page.png" | pnmquant 256 2>/dev/null |
    pnmtopng -compression 9 >"$work/screen-report.png" 2>/dev/null
[ -s "$work/screen-report.png" ] || fail "the report's page was not rendered"
echo "screenshots: screen-report, $(basename "$report_pdf")"

# Settings: "Калибровка..." is enabled once the unit has said pedal 1 is in use.
keys F3
wait_for "an enabled \"Калибровка...\"" 20 button_ready Form1.Button5
sleep 1  # the rest of the settings' values
shot screen-settings Form1

# "Копии настроек": the copy kept when the settings were read after the
# connect, against the unit now, whose warm idle speed is changed behind
# the program's back.
unit "set 1009 2 640"
click Form1.ServiceMenu
wait_for "the menu \"Сервис\"" 10 button_ready Form1.BackupsItem
click Form1.BackupsItem
wait_for "the dialog \"Копии настроек\"" 10 window_shown BackupsDialog
wait_for "a frame around it" 10 framed BackupsDialog
shot screen-backups BackupsDialog
xdotool key --clearmodifiers Escape
wait_for "the dialog to close" 10 window_hidden BackupsDialog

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

# A recording of half a minute's drive, played back once disconnected:
# Ctrl+R starts and ends it, Ctrl+O opens it (its path typed into the file
# dialog), and the picture shows it 20 seconds in.
keys F1
keys ctrl+r
wait_for "the recording to run" 10 recording
sleep 30
keys ctrl+r
wait_for "the recording to end" 10 not_recording
keys alt+d
wait_for "the disconnect" 20 disconnected

# "Проверка адаптера..." on the unit's port, disconnected: the unit's
# pseudo-terminal has no device behind it, its echo comes back and the
# unit answers.
click Form1.ServiceMenu
wait_for "the menu \"Сервис\"" 10 button_ready Form1.AdapterCheckItem
click Form1.AdapterCheckItem
wait_for "the dialog \"Проверка адаптера\"" 10 window_shown AdapterCheckDialog
wait_for "a frame around it" 10 framed AdapterCheckDialog
wait_for "the check's result" 10 adapter_checked
shot screen-adapter-check AdapterCheckDialog
xdotool key --clearmodifiers Escape
wait_for "the dialog to close" 10 window_hidden AdapterCheckDialog

recorded="$(ls "$work"/documents/*.csv 2>/dev/null | head -n 1)"
[ -n "$recorded" ] || fail "no recording in $work/documents"
keys ctrl+o
sleep 2  # the file dialog
xdotool type --delay 20 "$recorded"
xdotool key Return
wait_for "the playback at 20 s" 40 played_at_least 20
shot screen-playback Form1

# Closing the window ends the session with the unit as a user's would.
keys alt+F4
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program did not close"
unit quit

mkdir -p docs
for name in screen-information screen-errors screen-report screen-settings screen-backups \
    screen-calibration screen-about screen-graph screen-adapter-check screen-playback; do
    cp "$work/$name.png" "docs/$name.png"
done
echo "screenshots: docs/screen-*.png written in $((SECONDS - started)) s"
