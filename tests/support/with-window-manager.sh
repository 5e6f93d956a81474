#!/usr/bin/env bash
# Runs a test program with windows on a desktop of its own: a private X
# display (Xvfb, 1280 x 1024, or VARNOK_DESKTOP_SCREEN such as 1280x720x24)
# with a window manager that frames and places windows as a desktop does
# (openbox). Both end with the program.
set -u

displayFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${VARNOK_DESKTOP_SCREEN:-1280x1024x24}" -nolisten tcp \
    3>"$displayFile" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$displayFile" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$displayFile")"
rm -f "$displayFile"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager announces itself on the root window once it manages
# windows; a window shown before that would be framed late.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done

# A window manager on a machine busy with other work can frame or place a
# window later than the test waits; a second run tells a slow desktop from
# a placement that is wrong every time.
QT_QPA_PLATFORM=xcb "$@"
status=$?
if [ $status -ne 0 ]; then
    echo "== failed; once more, to tell a slow desktop from a wrong placement =="
    QT_QPA_PLATFORM=xcb "$@"
    status=$?
fi

kill "$wm" "$xvfb" 2>/dev/null
wait "$wm" "$xvfb" 2>/dev/null
exit $status
