#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, large and deep enough for
# the plug-in window, a drop target beside it and screenshots, with a window
# manager on it as every desktop has (JUCE only finds the window manager's
# atoms where one runs). GTK is kept off the session bus and the
# accessibility daemons, which would outlive the test. PLINKET_SCREEN gives
# another screen size (WIDTHxHEIGHTxDEPTH), for windows shown at twice their size.

# Listing a program's tests needs no display: CTest lists every test program
# each time it starts, and a server per listing is load for nothing.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && DISPLAY=:-1 exec "$@"
done

export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

work="$(mktemp -d)"
xvfb=""
wm=""
finish()
{
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The server picks a free display number itself and writes it once it accepts
# clients: no race with other displays started at the same moment, which
# `xvfb-run -a` has (two runs may pick the same number and share a server).
Xvfb -displayfd 3 -screen 0 "${PLINKET_SCREEN:-1280x1024x24}" -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
deadline=$((SECONDS + 30))
until [ -n "$(head -n 1 "$work/display" 2>/dev/null)" ]; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "on-display.sh: the X server did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.02
done
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY

# The window manager's settings live in a folder of their own: a test never
# reads the user's.
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" openbox --sm-disable > "$work/wm.log" 2>&1 &
wm=$!
# Its first start on a machine may build the font caches: give it a minute.
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "on-display.sh: the window manager did not start" >&2
        cat "$work/wm.log" >&2
        exit 1
    fi
    sleep 0.02
done

"$@"
