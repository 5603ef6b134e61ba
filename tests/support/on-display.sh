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
unset XAUTHORITY

work="$(mktemp -d)"
xvfb=""
wm=""

stopDisplay()
{
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    wm=""
    xvfb=""
}

finish()
{
    stopDisplay
    rm -rf "$work"
}
trap finish EXIT

# Why the last attempt failed, with the logs that tell more.
failure=""

fail()
{
    failure="$1"
    return 1
}

startServer()
{
    : > "$work/display"

    # The server picks a free display number itself and writes it once it
    # accepts clients: no race with other displays started at the same
    # moment, which `xvfb-run -a` has (two runs may pick the same number and
    # share a server). -noreset: by default the server resets whenever its
    # last client leaves and closes the connections that arrive meanwhile, so
    # a window manager connecting just as a short-lived client (the readiness
    # checks below, a test's first tool) leaves would be turned away.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${PLINKET_SCREEN:-1280x1024x24}" \
        3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb=$!

    local deadline=$((SECONDS + 30))

    until [ -n "$(head -n 1 "$work/display" 2>/dev/null)" ]; do
        kill -0 "$xvfb" 2>/dev/null || fail "the X server ended as it started" || return 1
        [ "$SECONDS" -lt "$deadline" ] || fail "the X server did not report a display within 30 s" || return 1
        sleep 0.02
    done

    export DISPLAY=":$(head -n 1 "$work/display")"

    # A client of our own before the window manager: a display that turns
    # clients away is found here, with the server's own words.
    xdpyinfo > /dev/null 2> "$work/client.log" || fail "the X server on $DISPLAY did not accept a client" || return 1
}

startWindowManager()
{
    # The window manager's settings live in a folder of their own: a test
    # never reads the user's.
    mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable > "$work/wm.log" 2>&1 &
    wm=$!

    # Its first start on a machine may build the font caches: give it a minute.
    local deadline=$((SECONDS + 60))

    until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
        kill -0 "$wm" 2>/dev/null || fail "the window manager did not start on $DISPLAY" || return 1
        kill -0 "$xvfb" 2>/dev/null || fail "the X server on $DISPLAY ended while the window manager started" || return 1
        [ "$SECONDS" -lt "$deadline" ] || fail "the window manager did not start on $DISPLAY within 60 s" || return 1
        sleep 0.02
    done
}

showLogs()
{
    local name

    for name in xvfb client wm; do
        if [ -s "$work/$name.log" ]; then
            echo "--- $name.log" >&2
            cat "$work/$name.log" >&2
        fi
    done
}

# What still goes wrong outside this script (a server that cannot start
# beside others, a window manager that dies) gets a fresh server, twice.
attempts=3

for attempt in $(seq "$attempts"); do
    rm -f "$work"/*.log

    if startServer && startWindowManager; then
        break
    fi

    if [ "$attempt" -eq "$attempts" ]; then
        echo "on-display.sh: $failure; gave up after $attempts servers" >&2
        showLogs
        exit 1
    fi

    echo "on-display.sh: $failure; trying a new server" >&2
    stopDisplay
done

"$@"
