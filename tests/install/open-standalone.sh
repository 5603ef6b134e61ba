#!/usr/bin/env bash
# Starts an installed Standalone on the current display and waits until its
# window shows and its page process runs from the installed helper; then
# closes it and checks that every process of it ends.
# usage: open-standalone.sh PROGRAM
set -uo pipefail
program="$1"
real="$(readlink -f "$program")"
helper="$(dirname "$real")/plinket-webview-helper"

"$program" > /tmp/standalone.$$.log 2>&1 &
pid=$!
fail() { echo "open-standalone: $*" >&2; cat /tmp/standalone.$$.log >&2; kill -9 "$pid" 2>/dev/null; rm -f /tmp/standalone.$$.log; exit 1; }

timeout 60 xdotool search --sync --onlyvisible --name "ZOLV Plinket" > /dev/null || fail "no window appeared"

helper_running()
{
    local p
    for p in $(pgrep -P "$pid"); do
        [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$helper" ] && return 0
    done
    return 1
}
deadline=$((SECONDS + 60))
until helper_running; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the page's helper ($helper) did not start"
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
done

children="$(pgrep -P "$pid" | tr '\n' ' ')"
kill -TERM "$pid"
deadline=$((SECONDS + 30))
while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the program did not quit"
    sleep 0.1
done
wait "$pid" 2>/dev/null
for c in $children; do
    deadline=$((SECONDS + 10))
    while kill -0 "$c" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "process $c outlived the program"
        sleep 0.1
    done
done
rm -f /tmp/standalone.$$.log
echo "window shown, page helper running from $helper, all ended"
