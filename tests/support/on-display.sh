#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (x-display.sh), large and
# deep enough for the plug-in window, a drop target beside it and
# screenshots, with a window manager on it. GTK is kept off the session bus
# and the accessibility daemons, which would outlive the test. PLINKET_SCREEN
# gives another screen size (WIDTHxHEIGHTxDEPTH), for windows shown at twice
# their size.

# Listing a program's tests needs no display: CTest lists every test program
# each time it starts, and a server per listing is load for nothing.
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && DISPLAY=:-1 exec "$@"
done

export NO_AT_BRIDGE=1
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

. "$(dirname "$0")/x-display.sh"

work="$(mktemp -d)"

finish()
{
    x_display_stop
    rm -rf "$work"
}
trap finish EXIT

x_display_start "$work" "${PLINKET_SCREEN:-1280x1024x24}" || exit 1

"$@"
