#!/usr/bin/env bash
# Qtractor (LV2 only) on a JACK dummy server, with the ALSA sequencer
# stand-in preloaded (Qtractor starts no engine without one). Each run loads
# a session with the plug-in on one track per instance and drives the track
# list as a user does: a double click on the plug-in opens its window, its
# menu's "Remove" deletes it. What reaches the host is read back from the
# session Qtractor saves.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

# Where the track list shows the first track's plug-in, from the main
# window's top-left corner, and the height of a track (Qtractor 0.9.31).
TRACK_FIRST_PLUGIN="181 179"
TRACK_HEIGHT=96
# Track 1's mute button, from the same corner.
TRACK_MUTE="75 205"

qtractor_open()
{
    local count=$1
    QTRACTOR_SESSION="$RUN/session/check.qtr"
    mkdir -p "$RUN/session"
    python3 "$here/qtractor-session.py" "$QTRACTOR_SESSION" "$CH_LV2_URI" "$count"
    host_launch qtractor env LD_PRELOAD="$CH_SEQ_STANDIN" qtractor "$QTRACTOR_SESSION"
    QTRACTOR_WINDOW=$(find_window 90 --name '/check\.qtr$')
    if [ -z "$QTRACTOR_WINDOW" ]; then
        host_check_log qtractor
        run_fail "Qtractor's window never showed with the session"
        return 1
    fi
    # The session is running once its tracks list their plug-ins; a refused
    # engine shows an error box instead.
    if [ -n "$(find_window 3 --name '^Error')" ]; then
        run_fail "Qtractor could not start its engine"
        return 1
    fi
    xdotool windowmove --sync "$QTRACTOR_WINDOW" 0 0
    local geometry
    geometry=$(xwininfo -id "$QTRACTOR_WINDOW")
    MAIN_X=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$geometry")
    MAIN_Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$geometry")
    local track
    for track in $(seq 1 "$count"); do
        qtractor_show "$track" || return 1
    done
}

qtractor_track_plugin()
{
    local dx dy
    read -r dx dy <<< "$TRACK_FIRST_PLUGIN"
    echo "$((MAIN_X + dx)) $((MAIN_Y + dy + ($1 - 1) * TRACK_HEIGHT))"
}

qtractor_plugin_windows()
{
    local window
    for window in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$window" _NET_WM_NAME 2> /dev/null | grep -q '"ZOLV Plinket - ' && echo "$window"
    done
}

# qtractor_show TRACK: a double click on the track's plug-in opens its window,
# which goes below the main window, beside the others.
qtractor_show()
{
    local before window index=0 view
    before=$(editor_view_count)
    xdotool windowactivate --sync "$QTRACTOR_WINDOW"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(qtractor_track_plugin "$1") click --repeat 2 --delay 80 1
    if ! wait_until 60 editor_views_exactly $((before + 1)); then
        host_check_log qtractor
        run_fail "a double click on the plug-in of track $1 showed no window"
        return 1
    fi
    for window in $(qtractor_plugin_windows); do
        xdotool windowmove --sync "$window" $((index * 800)) 1000
        index=$((index + 1))
    done
    while read -r view; do
        if ! wait_until 30 view_page_drawn "$view"; then
            run_fail "a plug-in window in Qtractor never drew its page"
            return 1
        fi
    done <<< "$(editor_views)"
    host_expect_alive qtractor "opening a plug-in window"
}

qtractor_close_windows()
{
    local window
    for window in $(qtractor_plugin_windows); do
        close_by_button "$window"
    done
    if ! wait_until 30 editor_views_exactly 0; then
        run_fail "closing the plug-in windows left $(editor_view_count) on screen"
        return 1
    fi
    host_expect_alive qtractor "closing the plug-in windows"
}

# qtractor_remove TRACK: the plug-in's menu, "Remove", its window open.
qtractor_remove()
{
    local before
    before=$(editor_view_count)
    xdotool windowactivate --sync "$QTRACTOR_WINDOW"
    # shellcheck disable=SC2046
    xdotool mousemove --sync $(qtractor_track_plugin "$1") click 3
    xdotool key r
    if ! wait_until 30 editor_views_exactly $((before - 1)); then
        run_fail "removing the plug-in of track $1 left its window on screen"
        return 1
    fi
    host_expect_alive qtractor "removing a plug-in with its window open"
}

session_saved_after() { [ "$QTRACTOR_SESSION" -nt "$1" ]; }

qtractor_save()
{
    touch "$RUN/before-save"
    xdotool windowactivate --sync "$QTRACTOR_WINDOW" key --clearmodifiers ctrl+s
    if ! wait_until 30 session_saved_after "$RUN/before-save"; then
        run_fail "Qtractor did not save the session"
        return 1
    fi
}

# qtractor_quit: saved first (so Qtractor asks nothing), then File > Exit.
qtractor_quit()
{
    xdotool windowactivate --sync "$QTRACTOR_WINDOW" key --clearmodifiers ctrl+s
    xdotool windowactivate --sync "$QTRACTOR_WINDOW" key --clearmodifiers alt+f
    xdotool key x
    host_await_exit qtractor 60 || return 1
    host_check_log qtractor
    host_expect_clean_exit qtractor
}

# The stand-in must never reach the plug-in's own processes.
expect_no_preload()
{
    local pid
    for pid in $(plugin_processes); do
        if tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -q '^LD_PRELOAD='; then
            run_fail "the sequencer stand-in reached the plug-in's process $(process_names "$pid")"
            return 1
        fi
    done
}

saved_has()
{
    saved_has_values=$(python3 "$here/saved-parameter.py" "$1" "$QTRACTOR_SESSION" | tr '\n' ' ')
    awk -v want="$2" '{ for (i = 1; i <= NF; ++i) if ($i + 0 == want + 0) found = 1 } END { exit ! found }' \
        <<< "$saved_has_values"
}

# qtractor_dirty: Qtractor saves only a changed session, and a plug-in's own
# state does not count: muting and unmuting track 1 does.
qtractor_dirty()
{
    local dx dy
    read -r dx dy <<< "$TRACK_MUTE"
    xdotool windowactivate --sync "$QTRACTOR_WINDOW"
    click_at $((MAIN_X + dx)) $((MAIN_Y + dy))
    click_at $((MAIN_X + dx)) $((MAIN_Y + dy))
}

# expect_saved PARAMETER VALUE MESSAGE: saves until the session holds the
# value, for a few seconds (the page's change reaches the plug-in a moment
# after the click or key).
expect_saved()
{
    local deadline=$((SECONDS + 20))
    while :; do
        qtractor_dirty
        qtractor_save || return 1
        saved_has "$1" "$2" && return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            run_fail "$3 (saved $1: ${saved_has_values:-none})"
            return 1
        fi
    done
}

scenario_open_close_reopen()
{
    run_begin qtractor lv2 open-close-reopen || return
    start_jack || return
    qtractor_open 1 || return
    expect_no_preload
    local round
    for round in 1 2 3; do
        qtractor_close_windows || return
        qtractor_show 1 || return
    done
    qtractor_quit
}

scenario_delete_with_window_open()
{
    run_begin qtractor lv2 delete-with-window-open || return
    start_jack || return
    qtractor_open 1 || return
    qtractor_remove 1 || return
    qtractor_quit
}

scenario_two_instances()
{
    run_begin qtractor lv2 two-instances-delete-one || return
    start_jack || return
    qtractor_open 2 || return
    qtractor_remove 1 || return
    page_click_tab "the remaining window" "$(editor_views | head -n 1)" roll || return
    expect_saved pattern 1 "clicking \"Roll\" in the remaining window never reached Qtractor"
    qtractor_quit
}

scenario_quit_with_window_open()
{
    run_begin qtractor lv2 quit-with-window-open || return
    start_jack || return
    qtractor_open 1 || return
    qtractor_quit
}

scenario_type_after_tab()
{
    run_begin qtractor lv2 type-after-tab || return
    start_jack || return
    qtractor_open 1 || return
    local view
    view=$(editor_views | head -n 1)
    page_click_tab Qtractor "$view" roll || return
    page_type_tempo Qtractor "$view" 97
    expect_saved pattern 1 "clicking \"Roll\" never reached Qtractor"
    expect_saved tempo 97 "typing 97 into the tempo field after clicking a tab never reached Qtractor"
    qtractor_quit
}

for scenario in open_close_reopen delete_with_window_open two_instances quit_with_window_open type_after_tab; do
    "scenario_$scenario"
    run_end
done
