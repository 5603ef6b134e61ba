#!/usr/bin/env bash
# jalv.gtk3 (LV2 only) on a JACK dummy server. jalv runs one plug-in per
# process and quits when its window closes, so "two instances" are two jalv
# processes, and what reaches the host is read from jalv's dump of the
# messages between the page and the plug-in (-d).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

# jalv_open NAME: starts jalv with the plug-in and waits for its page.
jalv_open()
{
    local before
    before=$(editor_view_count)
    # Line-buffered, so the dump is in the log as it happens.
    host_launch "$1" stdbuf -oL jalv.gtk3 -d "$CH_LV2_URI"
    if ! wait_until 60 editor_views_at_least $((before + 1)); then
        host_check_log "$1"
        run_fail "$1 showed no plug-in window within 60 s"
        return 1
    fi
    jalv_view "$1" > /dev/null || return 1
    if ! wait_until 30 view_page_drawn "$(jalv_view "$1")"; then
        run_fail "the page never drew in $1's window"
        return 1
    fi
}

# jalv_window NAME: jalv's top-level window.
jalv_window()
{
    local pid jalv
    pid=$(host_pid "$1")
    jalv=$(pgrep -P "$pid" -x jalv.gtk3 | head -n 1)
    [ -n "$jalv" ] && xdotool search --onlyvisible --pid "$jalv" 2> /dev/null | head -n 1
}

# jalv_view NAME: the plug-in's view inside jalv's window.
jalv_view()
{
    local window geometry x y w h
    window=$(jalv_window "$1") || return 1
    [ -n "$window" ] || return 1
    geometry=$(xwininfo -id "$window" 2> /dev/null) || return 1
    x=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$geometry")
    y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$geometry")
    w=$(awk '/Width:/ { print $NF }' <<< "$geometry")
    h=$(awk '/Height:/ { print $NF }' <<< "$geometry")
    editor_views | awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
        '$2 >= x && $3 >= y && $2 < x + w && $3 < y + h { print; exit }' | grep .
}

# jalv_close NAME [keys]: closes jalv's window as a user does, which quits
# jalv: with the close button, or with the window manager's keys (Alt+F4).
jalv_close()
{
    local window
    window=$(jalv_window "$1")
    if [ "${2:-}" = keys ]; then
        xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    else
        close_by_button "$window"
    fi
    host_await_exit "$1" 30 || return 1
    host_check_log "$1"
    host_expect_clean_exit "$1"
}

# jalv_received NAME PARAMETER VALUE: the dump shows the page setting
# PARAMETER to VALUE on the plug-in.
jalv_received()
{
    python3 "$here/jalv-dump.py" "$RUN/$1.log" "$2" "$3"
}

scenario_open_close_reopen()
{
    run_begin jalv lv2 open-close-reopen || return
    start_jack || return
    local round
    for round in 1 2 3; do
        jalv_open jalv || return
        jalv_close jalv || return
        run_failed && return
    done
}

scenario_close_with_keys()
{
    run_begin jalv lv2 close-with-alt-f4 || return
    start_jack || return
    local round
    for round in 1 2 3; do
        jalv_open jalv || return
        jalv_close jalv keys || return
        run_failed && return
    done
}

scenario_quit_with_window_open()
{
    run_begin jalv lv2 quit-with-window-open || return
    start_jack || return
    jalv_open jalv || return
    # jalv's own quit: its menu's accelerator, not the window manager.
    xdotool windowactivate --sync "$(jalv_window jalv)" key --clearmodifiers ctrl+q
    host_await_exit jalv 30 || return
    host_check_log jalv
    host_expect_clean_exit jalv
}

scenario_two_instances()
{
    run_begin jalv lv2 two-instances-quit-one || return
    start_jack || return
    jalv_open first || return
    jalv_open second || return
    jalv_close first || return
    host_expect_alive second "the other instance quit" || return
    page_click_tab second "$(jalv_view second)" roll || return
    if ! wait_until 10 jalv_received second pattern 1; then
        run_fail "clicking \"Roll\" in the remaining window never reached the plug-in"
    fi
    jalv_close second
}

scenario_type_after_tab()
{
    run_begin jalv lv2 type-after-tab || return
    start_jack || return
    jalv_open jalv || return
    local view
    view=$(jalv_view jalv)
    page_click_tab jalv "$view" roll || return
    if ! wait_until 10 jalv_received jalv pattern 1; then
        run_fail "clicking \"Roll\" never reached the plug-in"
        return
    fi
    page_type_roll_repeats "$view" 9
    if ! wait_until 10 jalv_received jalv roll_repeats 9; then
        run_fail "typing 9 into the repeats field after clicking a tab never reached the plug-in"
    fi
    jalv_close jalv
}

for scenario in open_close_reopen close_with_keys quit_with_window_open two_instances type_after_tab; do
    "scenario_$scenario"
    run_end
done
