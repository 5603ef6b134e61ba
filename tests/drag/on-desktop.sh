#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a window manager on it,
# as a desktop has (JUCE's windows need the manager's atoms). The screen is
# large enough for the plug-in window at twice its largest size.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

if [ "${1:-}" != "--on-display" ]; then
    exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" "$0" --on-display "$@"
fi
shift

openbox --sm-disable > /dev/null 2>&1 &
manager=$!

# The manager is up once it has announced itself on the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done

"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
