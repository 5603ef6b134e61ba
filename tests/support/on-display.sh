#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, large and deep enough for
# the plug-in window, a drop target beside it and screenshots, with a window
# manager on it as every desktop has (JUCE only finds the window manager's
# atoms where one runs). GTK is kept off the session bus and the
# accessibility daemons, which would outlive the test. PLINKET_SCREEN gives
# another screen size (WIDTHxHEIGHTxDEPTH), for windows shown at twice their size.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

# A display whose window manager cannot start (seen while other runs on the
# same machine start displays of their own) is replaced by a new one.
noManager=75

if [ -z "${PLINKET_ON_DISPLAY_INNER:-}" ]; then
    export PLINKET_ON_DISPLAY_INNER=1

    for attempt in 1 2 3; do
        xvfb-run -a -s "-screen 0 ${PLINKET_SCREEN:-1280x1024x24} -nolisten tcp" "$0" "$@"
        status=$?
        [ "$status" -eq "$noManager" ] || exit "$status"
        echo "on-display.sh: no window manager on display try $attempt" >&2
    done

    exit 1
fi
unset PLINKET_ON_DISPLAY_INNER

# The window manager's settings live in a folder of their own: a test never
# reads the user's.
config="$(mktemp -d)"
XDG_CONFIG_HOME="$config" openbox --sm-disable > /dev/null 2>&1 &
wm=$!
# Its first start on a machine may build the font caches: give it a minute.
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "on-display.sh: the window manager did not start" >&2
        rm -rf "$config"
        exit "$noManager"
    fi
    sleep 0.02
done

"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$config"
exit $status
