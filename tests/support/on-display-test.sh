#!/usr/bin/env bash
# on-display.sh must give every run a display of its own with a window manager
# on it: with many runs starting at once, beside X servers on fixed numbers
# (a plain one, one that wants a cookie as xvfb-run starts it, one in a mount
# namespace with a /tmp of its own, whose lock file no one here sees), and
# with a window manager that connects more than once as it starts, as session
# helpers do.
#
# Usage: on-display-test.sh [PARALLEL] [ROUNDS]
set -u

here="$(cd "$(dirname "$0")" && pwd)"
onDisplay="$here/on-display.sh"
parallel="${1:-6}"
rounds="${2:-2}"

work="$(mktemp -d)"
companions=()
companionDisplays=()

finish()
{
    local pid

    for pid in "${companions[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done

    rm -rf "$work"
}
trap finish EXIT

hasServer()
{
    grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix || [ -e "/tmp/.X$1-lock" ]
}

freeDisplayAbove()
{
    local n=$1

    while hasServer "$n"; do
        n=$((n + 1))
    done

    echo "$n"
}

# Starts a server on a fixed number through the given launcher; keeps it only
# if it came up (another run may have taken the number meanwhile, which is
# company too).
startCompanion()
{
    local name=$1 number=$2
    shift 2
    "$@" > "$work/$name.log" 2>&1 &
    local pid=$!

    until grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "note: the $name server on :$number did not start: $(tail -n 1 "$work/$name.log")"
            return
        fi
        sleep 0.02
    done

    companions+=("$pid")
    companionDisplays+=(":$number")
}

# A server in a mount namespace of its own, with a private /tmp: as root, or
# through a user namespace where that is allowed.
privateTmp()
{
    if unshare -m true 2>/dev/null; then
        unshare -m sh -c 'mount -t tmpfs tmpfs /tmp && exec "$@"' sh "$@"
    elif unshare -Urm true 2>/dev/null; then
        unshare -Urm sh -c 'mount -t tmpfs tmpfs /tmp && exec "$@"' sh "$@"
    else
        echo "no mount namespace here" >&2
        return 1
    fi
}

cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"

# The lowest free numbers: the ones the runs below would try first.
plain=$(freeDisplayAbove 0)
startCompanion plain "$plain" Xvfb ":$plain" -nolisten tcp

withCookie=$(freeDisplayAbove $((plain + 1)))
: > "$work/cookie"
xauth -q -f "$work/cookie" add ":$withCookie" . "$cookie"
startCompanion cookie "$withCookie" Xvfb ":$withCookie" -nolisten tcp -auth "$work/cookie"

ownTmp=$(freeDisplayAbove $((withCookie + 1)))
startCompanion own-tmp "$ownTmp" privateTmp Xvfb ":$ownTmp" -nolisten tcp

# A window manager that opens and closes a few connections of its own before
# it takes the screen.
openbox="$(command -v openbox)"
mkdir -p "$work/bin"
cat > "$work/bin/openbox" << EOF
#!/bin/sh
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    xdpyinfo > /dev/null || exit 1
done
exec "$openbox" "\$@"
EOF
chmod +x "$work/bin/openbox"

# What each run checks on its display: a window manager runs, the display is
# not one of the servers beside, and no other run shares it.
cat > "$work/check.sh" << 'EOF'
#!/bin/sh
token="$1"
shift
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "no window manager on $DISPLAY"; exit 1; }
for other in "$@"; do
    [ "$DISPLAY" != "$other" ] || { echo "ran on $DISPLAY, a server beside"; exit 1; }
done
if xprop -root _PLINKET_DISPLAY_OWNER | grep -q '"'; then
    echo "$DISPLAY is shared with $(xprop -root _PLINKET_DISPLAY_OWNER)"
    exit 1
fi
xprop -root -f _PLINKET_DISPLAY_OWNER 8s -set _PLINKET_DISPLAY_OWNER "$token"
xprop -root _PLINKET_DISPLAY_OWNER | grep -q "\"$token\"" || { echo "$DISPLAY is shared"; exit 1; }
EOF
chmod +x "$work/check.sh"

runner()
{
    local slot=$1 round

    for round in $(seq "$rounds"); do
        local name="$slot.$round"

        if ! PATH="$work/bin:$PATH" timeout 180 "$onDisplay" "$work/check.sh" "$name" "${companionDisplays[@]}" \
            > "$work/run-$name.log" 2>&1; then
            echo "run $name failed:"
            sed 's/^/    /' "$work/run-$name.log"
            touch "$work/failed-$name"
        fi
    done
}

runners=()

for slot in $(seq "$parallel"); do
    runner "$slot" &
    runners+=("$!")
done

wait "${runners[@]}"

total=$((parallel * rounds))

failed=$(find "$work" -name 'failed-*' | wc -l)

if [ "$failed" -gt 0 ]; then
    echo "on-display.sh failed in $failed of $total runs" \
         "beside ${companionDisplays[*]:-no other servers}"
    exit 1
fi

echo "$total runs, each on a display of its own, beside ${companionDisplays[*]:-no other servers}"
