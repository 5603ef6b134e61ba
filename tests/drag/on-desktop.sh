#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a window manager on it,
# as a desktop has (JUCE's windows need the manager's atoms). The screen is
# large enough for the plug-in window at twice its largest size. The server
# picks its own free display number, so runs side by side never share one.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

number="$(mktemp)"
managerLog="$(mktemp)"
config="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$number" > /dev/null 2>&1 &
server=$!
manager=""

finish()
{
    [ -n "$manager" ] && kill "$manager" 2> /dev/null && wait "$manager" 2> /dev/null
    kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
    rm -rf "$number" "$managerLog" "$config"
}
trap finish EXIT

for _ in $(seq 200); do
    [ -s "$number" ] && break
    sleep 0.05
done

if [ ! -s "$number" ]; then
    echo "on-desktop.sh: the X server did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$number")"

# The window manager's settings live in a folder of their own: a test never
# reads the user's.
XDG_CONFIG_HOME="$config" openbox --sm-disable > "$managerLog" 2>&1 &
manager=$!

# The manager is up once it has announced itself on the root window.
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.05
done

if ! xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; then
    echo "on-desktop.sh: the window manager did not start" >&2
    cat "$managerLog" >&2
    exit 1
fi

"$@"
