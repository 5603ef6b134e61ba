#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a window manager on it,
# as a desktop has (JUCE's windows need the manager's atoms). The screen is
# large enough for the plug-in window at twice its largest size. The server
# picks its own free display number, so runs side by side never share one;
# a display that does not come up is given two more tries.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

work="$(mktemp -d)"
server=""
manager=""

stop_desktop()
{
    [ -n "$manager" ] && kill "$manager" 2> /dev/null && wait "$manager" 2> /dev/null
    [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
    manager=""
    server=""
}
trap 'stop_desktop; rm -rf "$work"' EXIT

# The manager is up once it has announced itself on the root window.
manager_is_up()
{
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'
}

start_desktop()
{
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
    server=$!

    for _ in $(seq 200); do
        grep -q '^[0-9][0-9]*$' "$work/display" 2> /dev/null && break
        sleep 0.05
    done

    grep -q '^[0-9][0-9]*$' "$work/display" 2> /dev/null || return 1
    export DISPLAY=":$(cat "$work/display")"

    # The window manager's settings live in a folder of their own: a test
    # never reads the user's.
    mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable > "$work/manager.log" 2>&1 &
    manager=$!

    for _ in $(seq 200); do
        manager_is_up && return 0
        kill -0 "$manager" 2> /dev/null || return 1
        sleep 0.05
    done

    return 1
}

for attempt in 1 2 3; do
    start_desktop && break
    echo "on-desktop.sh: no desktop on try $attempt" >&2
    cat "$work/manager.log" >&2 2> /dev/null
    stop_desktop
done

[ -n "$manager" ] || exit 1

"$@"
