#!/usr/bin/env bash
# Runs a command on a virtual X display of its own with a window manager on
# it, as on every desktop: JUCE's windows expect the manager's atoms, and real
# hosts run with Xlib's fatal default error handler, which is what the command
# gets here too. GTK is kept off the session bus and the accessibility daemons,
# which would outlive the test.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$@"
fi
shift

openbox --sm-disable > /dev/null 2>&1 &
manager=$!

# The manager is up once it has claimed the root window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done

"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
