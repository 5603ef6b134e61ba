#!/usr/bin/env bash
# Ardour 7 (GUI, VST3 and LV2) on its dummy audio backend. Each run builds its
# session headlessly with ardour7-lua (the plug-in on one track per instance,
# its window marked open), loads it in the GUI, and drives the mixer window
# the way a user does: a double click on the plug-in in a mixer strip opens
# its window, a click and Delete removes it. What reaches the host is read
# back from the session Ardour saves.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

ARDOUR_SCANNER=/usr/lib/ardour7/ardour-vst3-scanner

# Where the mixer window draws the first plug-in of the first strip, from its
# top-left corner, and how far apart the strips are (Ardour 7.3, default theme).
MIXER_FIRST_PLUGIN="334 207"
MIXER_STRIP_WIDTH=110
# "Just quit" in the "Unsaved Session" question, from its top-left corner.
UNSAVED_JUST_QUIT="160 127"

# ardour_prepare FORMAT INSTANCES: the user's Ardour settings (first run done,
# the dummy backend chosen and started) and a session with the plug-in on
# INSTANCES tracks, their windows open.
ardour_prepare()
{
    local format=$1 count=$2 attempt windows
    mkdir -p "$RUN_HOME/.config/ardour7"
    touch "$RUN_HOME/.config/ardour7/.a7"
    cp "$here/ardour-config.xml" "$RUN_HOME/.config/ardour7/config"

    if [ "$format" = vst3 ]; then
        # Ardour's own libraries live beside it, as its launcher knows.
        if ! in_run env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$ARDOUR_SCANNER" -f "$RUN_HOME/.vst3/ZOLV Plinket.vst3" > "$RUN/scan.log" 2>&1; then
            run_fail "ardour-vst3-scanner refused the plug-in (see scan.log)"
            return 1
        fi
    fi

    SESSION_FILE="$RUN/session/check.ardour"
    # ardour7-lua itself sometimes crashes while closing a session that holds
    # any LV2 plug-in (its own too): build it again then.
    for attempt in 1 2 3; do
        rm -rf "$RUN/session"
        in_run env CH_SESSION_DIR="$RUN/session" CH_SESSION_NAME=check CH_PLUGIN_TYPE="${format^^}" \
            CH_INSTANCES="$count" timeout 180 ardour7-lua "$here/ardour-session.lua" > "$RUN/lua.log" 2>&1
        windows=$(awk '/^INSTANCE / { print $2 ":" $3 }' "$RUN/lua.log")
        if [ -f "$SESSION_FILE" ] && [ "$(wc -w <<< "$windows")" -eq "$count" ] \
            && grep -q 'ZOLV Plinket' "$SESSION_FILE"; then
            break
        fi
        windows=""
    done
    if [ -z "$windows" ]; then
        run_fail "ardour7-lua could not build a session with the plug-in (see lua.log)"
        return 1
    fi
    # shellcheck disable=SC2086
    python3 "$here/ardour-windows.py" "$SESSION_FILE" $windows
}

ardour_main() { find_window "${1:-1}" --name 'check - Ardour$'; }

# ardour_open INSTANCES: loads the session and waits for its plug-in windows
# and their pages.
ardour_open()
{
    local count=$1 main
    host_launch ardour ardour -n -a "$SESSION_FILE"
    main=$(ardour_main 120)
    if [ -z "$main" ]; then
        host_check_log ardour
        run_fail "Ardour's window never showed with the session"
        return 1
    fi
    ARDOUR_WINDOW=$main
    if ! wait_until 90 editor_views_exactly "$count"; then
        host_check_log ardour
        run_fail "Ardour showed $(editor_view_count) of $count plug-in windows"
        return 1
    fi
    ardour_arrange || return 1
    expect_pages_drawn || return 1
    host_expect_alive ardour "the session loaded"
}

# ardour_arrange: the mixer at the top left, the plug-in windows below it,
# so nothing hides the strips or another page.
ardour_arrange()
{
    local window index=0
    xdotool windowactivate --sync "$ARDOUR_WINDOW" key --clearmodifiers alt+m
    xdotool windowmove --sync "$ARDOUR_WINDOW" 0 0
    for window in $(ardour_plugin_windows); do
        xdotool windowmove --sync "$window" $((index * 800)) 1000
        index=$((index + 1))
    done
    ardour_mixer_origin
}

ardour_plugin_windows() { client_windows_named ': ZOLV Plinket'; }

ardour_mixer_origin()
{
    local geometry
    geometry=$(xwininfo -id "$ARDOUR_WINDOW")
    MIXER_X=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$geometry")
    MIXER_Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$geometry")
}

# ardour_strip_plugin STRIP: where strip STRIP (from 1) shows the plug-in.
ardour_strip_plugin()
{
    local dx dy
    read -r dx dy <<< "$MIXER_FIRST_PLUGIN"
    echo "$((MIXER_X + dx + ($1 - 1) * MIXER_STRIP_WIDTH)) $((MIXER_Y + dy))"
}

# ardour_reopen STRIP: a double click on the plug-in opens its window again.
ardour_reopen()
{
    local before
    before=$(editor_view_count)
    xdotool windowactivate --sync "$ARDOUR_WINDOW"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(ardour_strip_plugin "$1") click --repeat 2 --delay 80 1
    if ! wait_until 30 editor_views_exactly $((before + 1)); then
        run_fail "a double click on the plug-in in strip $1 did not open its window again"
        return 1
    fi
    local view
    view=$(editor_views | head -n 1)
    if ! wait_until 30 view_page_drawn "$view"; then
        run_fail "the reopened window never drew its page"
        return 1
    fi
}

unsaved_question() { find_window 1 --name '^Unsaved Session$'; }

# ardour_quit: Session > Quit, "Just quit" if Ardour asks, awaited.
ardour_quit()
{
    local question dx dy x y
    xdotool windowactivate --sync "$ARDOUR_WINDOW" key --clearmodifiers ctrl+q
    if wait_until 10 eval 'host_gone ardour || [ -n "$(unsaved_question)" ]' && host_alive ardour; then
        question=$(unsaved_question)
        read -r dx dy <<< "$UNSAVED_JUST_QUIT"
        x=$(xwininfo -id "$question" | awk '/Absolute upper-left X/ { print $NF }')
        y=$(xwininfo -id "$question" | awk '/Absolute upper-left Y/ { print $NF }')
        click_at $((x + dx)) $((y + dy))
    fi
    host_await_exit ardour 60 || return 1
    host_check_log ardour
    host_expect_clean_exit ardour
}

# The steps of the scenarios in lib.sh.
SESSION_HOST=ardour
step_open() { ardour_prepare "$RUN_FORMAT" "$1" && ardour_open "$1"; }
step_reopen() { ardour_reopen "$1"; }
# A click selects the plug-in in its mixer strip, Delete removes it.
# shellcheck disable=SC2046
step_remove() { remove_plugin "$ARDOUR_WINDOW" 1 Delete "deleting the plug-in in strip $1" $(ardour_strip_plugin "$1"); }
step_plugin_windows() { ardour_plugin_windows; }
# Ardour only hides a plug-in window a user closes.
step_close_window() { xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4; }
step_save() { save_with_keys "$ARDOUR_WINDOW"; }
step_saved_values() { python3 "$here/saved-parameter.py" "$1" "$SESSION_FILE" "$RUN/session/plugins"; }
step_quit() { ardour_quit; }

# shellcheck disable=SC2086
run_session_scenarios ${CH_ARDOUR_FORMATS:-vst3 lv2}
