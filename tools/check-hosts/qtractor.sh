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
    SESSION_FILE="$RUN/session/check.qtr"
    mkdir -p "$RUN/session"
    python3 "$here/qtractor-session.py" "$SESSION_FILE" "$CH_LV2_URI" "$count"
    host_launch qtractor env LD_PRELOAD="$CH_SEQ_STANDIN" qtractor "$SESSION_FILE"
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

qtractor_plugin_windows() { client_windows_named '"ZOLV Plinket - '; }

# qtractor_show TRACK: a double click on the track's plug-in opens its window,
# which goes below the main window, beside the others.
qtractor_show()
{
    local before window index=0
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
    expect_pages_drawn || return 1
    host_expect_alive qtractor "opening a plug-in window"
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

# The steps of the scenarios in lib.sh. Every run checks that the
# sequencer stand-in stayed out of the plug-in's processes.
SESSION_HOST=qtractor
step_open()
{
    start_jack || return
    qtractor_open "$1" || return
    expect_no_preload
    return 0
}
step_reopen() { qtractor_show "$1"; }
# The plug-in's menu (a right click), "Remove".
# shellcheck disable=SC2046
step_remove() { remove_plugin "$QTRACTOR_WINDOW" 3 r "removing the plug-in of track $1" $(qtractor_track_plugin "$1"); }
step_plugin_windows() { qtractor_plugin_windows; }
step_close_window() { close_by_button "$1"; }
step_save()
{
    qtractor_dirty
    save_with_keys "$QTRACTOR_WINDOW"
}
step_saved_values() { python3 "$here/saved-parameter.py" "$1" "$SESSION_FILE"; }
step_quit() { qtractor_quit; }

run_session_scenarios lv2
