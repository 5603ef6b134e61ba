# Sourced, not run: starts a virtual X display of its own with a window
# manager on it, as every desktop has (JUCE only finds the window manager's
# atoms where one runs), for the tests (on-display.sh) and the host checks
# (tools/check-hosts).
#
# x_display_start FOLDER SCREEN: the server (SCREEN is WIDTHxHEIGHTxDEPTH) and
#   openbox, their logs and the window manager's settings in FOLDER. Sets
#   DISPLAY, X_DISPLAY_SERVER and X_DISPLAY_WM (their process ids). What still
#   goes wrong outside this script (a server that cannot start beside others,
#   a window manager that dies) gets a fresh server, twice; after the third,
#   it prints why and the logs that tell more, and returns 1.
# x_display_stop: ends both.

X_DISPLAY_SERVER=""
X_DISPLAY_WM=""
x_display_failure=""

x_display_fail()
{
    x_display_failure="$1"
    return 1
}

x_display_start_server() # folder, screen
{
    : > "$1/display"

    # The server picks a free display number itself and writes it once it
    # accepts clients: no race with other displays started at the same
    # moment, which `xvfb-run -a` has (two runs may pick the same number and
    # share a server). -noreset: by default the server resets whenever its
    # last client leaves and closes the connections that arrive meanwhile, so
    # a window manager connecting just as a short-lived client (the readiness
    # checks below, a test's first tool) leaves would be turned away.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$2" 3> "$1/display" > "$1/xvfb.log" 2>&1 &
    X_DISPLAY_SERVER=$!

    local deadline=$((SECONDS + 30))

    until [ -n "$(head -n 1 "$1/display" 2>/dev/null)" ]; do
        kill -0 "$X_DISPLAY_SERVER" 2>/dev/null || x_display_fail "the X server ended as it started" || return 1
        [ "$SECONDS" -lt "$deadline" ] || x_display_fail "the X server did not report a display within 30 s" || return 1
        sleep 0.02
    done

    export DISPLAY=":$(head -n 1 "$1/display")"

    # A client of our own before the window manager: a display that turns
    # clients away is found here, with the server's own words.
    xdpyinfo > /dev/null 2> "$1/client.log" || x_display_fail "the X server on $DISPLAY did not accept a client" || return 1
}

x_display_start_window_manager() # folder
{
    # The window manager's settings and files live in the folder: it never
    # reads the user's.
    mkdir -p "$1/config"
    HOME="$1" XDG_CONFIG_HOME="$1/config" openbox --sm-disable > "$1/wm.log" 2>&1 &
    X_DISPLAY_WM=$!

    # Its first start on a machine may build the font caches: give it a minute.
    local deadline=$((SECONDS + 60))

    until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
        kill -0 "$X_DISPLAY_WM" 2>/dev/null || x_display_fail "the window manager did not start on $DISPLAY" || return 1
        kill -0 "$X_DISPLAY_SERVER" 2>/dev/null || x_display_fail "the X server on $DISPLAY ended while the window manager started" || return 1
        [ "$SECONDS" -lt "$deadline" ] || x_display_fail "the window manager did not start on $DISPLAY within 60 s" || return 1
        sleep 0.02
    done
}

x_display_show_logs() # folder
{
    local name

    for name in xvfb client wm; do
        if [ -s "$1/$name.log" ]; then
            echo "--- $name.log" >&2
            cat "$1/$name.log" >&2
        fi
    done
}

x_display_stop()
{
    [ -n "$X_DISPLAY_WM" ] && kill "$X_DISPLAY_WM" 2>/dev/null && wait "$X_DISPLAY_WM" 2>/dev/null
    [ -n "$X_DISPLAY_SERVER" ] && kill "$X_DISPLAY_SERVER" 2>/dev/null && wait "$X_DISPLAY_SERVER" 2>/dev/null
    X_DISPLAY_WM=""
    X_DISPLAY_SERVER=""
}

x_display_start() # folder, screen
{
    local attempts=3 attempt

    unset XAUTHORITY

    for attempt in $(seq "$attempts"); do
        rm -f "$1"/*.log

        if x_display_start_server "$1" "$2" && x_display_start_window_manager "$1"; then
            return 0
        fi

        if [ "$attempt" -eq "$attempts" ]; then
            echo "x-display.sh: $x_display_failure; gave up after $attempts servers" >&2
            x_display_show_logs "$1"
            x_display_stop
            return 1
        fi

        echo "x-display.sh: $x_display_failure; trying a new server" >&2
        x_display_stop
    done
}
