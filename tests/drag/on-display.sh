#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, large and deep enough for
# the plug-in window, a drop target beside it and screenshots. GTK is kept off
# the session bus and the accessibility daemons, which would outlive the test.
export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
