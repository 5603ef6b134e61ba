# Shared by the host scripts: one run is one scenario in one host, on a
# display of its own (Xvfb with openbox), with a private HOME and XDG folders
# holding a fresh copy of the built plug-in, so nothing a host remembers
# carries from one run into the next and every process a run starts can be
# told from the others' by the HOME in its environment.
#
# Every wait below polls for a condition and gives up at a deadline: a host
# that stops answering is reported as a hang, never waited on for ever.
#
# Sourced, not run. Expects CH_BUILD (the build folder) and CH_WORK (a scratch
# folder for the runs and their logs) to be set by the caller.

. "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/x-display.sh"

CH_ARTEFACTS="$CH_BUILD/Plinket_artefacts/Release"
CH_VST3="$CH_ARTEFACTS/VST3/ZOLV Plinket.vst3"
CH_LV2="$CH_ARTEFACTS/LV2/ZOLV Plinket.lv2"
CH_LV2_URI="${CH_LV2_URI:-$(sed -n 's/^<\(https\?:[^>]*\)>.*/\1/p' "$CH_LV2/manifest.ttl" 2>/dev/null | head -n 1)}"
CH_RESULTS="$CH_WORK/results.tsv"

# Lines a host or Xlib prints for an X error, in GTK (fatal), Xlib's default
# handler (fatal) and Qt's xcb handler (printed, not fatal).
CH_X_ERRORS='X Window System error|X Error of failed request|XCB error|XIO: +fatal IO error'
# Lines that show a crash inside the host's process.
CH_CRASHES='Segmentation fault|Aborted|core dumped|terminate called|stack smashing|double free|free\(\): invalid'

# The page's helper and WebKit's processes: what the plug-in starts.
CH_PLUGIN_PROCESSES='plinket-webview|WebKitWebProces|WebKitNetworkPro'

# -- conditions --------------------------------------------------------------

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; false at the deadline.
wait_until()
{
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# -- one run -----------------------------------------------------------------

# run_begin HOST FORMAT SCENARIO: a display, a window manager and a private
# home with the plug-in installed where each user's plug-ins go.
run_begin()
{
    RUN_HOST=$1 RUN_FORMAT=$2 RUN_SCENARIO=$3
    RUN="$CH_WORK/$RUN_HOST-$RUN_FORMAT-$RUN_SCENARIO"
    RUN_HOME="$RUN/home"
    RUN_FAILURES=()
    RUN_NOTES=()
    RUN_GROUPS=()
    RUN_START=$SECONDS
    rm -rf "$RUN"
    mkdir -p "$RUN/infra/config" "$RUN_HOME/.config" "$RUN_HOME/.local/share" "$RUN_HOME/.cache" \
        "$RUN_HOME/.local/state" "$RUN/runtime" "$RUN_HOME/.vst3" "$RUN_HOME/.lv2"
    chmod 700 "$RUN/runtime"
    cp -R "$CH_VST3" "$RUN_HOME/.vst3/"
    cp -R "$CH_LV2" "$RUN_HOME/.lv2/"
    # Installed a minute ago: Ardour takes a plug-in cache written in the
    # same second as the plug-in's file for stale, and then finds no plug-in.
    find "$RUN_HOME/.vst3" "$RUN_HOME/.lv2" -exec touch -h -d "@$((EPOCHSECONDS - 60))" {} +

    # A display of its own: parallel runs never share one.
    if ! x_display_start "$RUN/infra" 1920x1600x24 2> "$RUN/display.log"; then
        run_fail "no display: $(grep '^x-display.sh:' "$RUN/display.log" | tail -n 1)"
        return 1
    fi
    if grep -q 'trying a new server' "$RUN/display.log"; then
        run_note "$(grep -m 1 '^x-display.sh:' "$RUN/display.log")"
    fi
    RUN_JACK=""
}


# start_jack: a JACK server on the dummy driver (no sound card here), named
# after the run so parallel runs never meet.
start_jack()
{
    export JACK_DEFAULT_SERVER="check-$$-$RUN_HOST-$RUN_SCENARIO"
    HOME="$RUN/infra" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$RUN/jack.log" 2>&1 &
    RUN_JACK=$!
    if ! wait_until 30 jack_running; then
        run_fail "the JACK server did not start"
        return 1
    fi
}

jack_running() { HOME="$RUN/infra" timeout 5 jack_lsp > /dev/null 2>&1; }

# in_run COMMAND...: runs COMMAND as the run's user: private HOME and XDG
# folders, the run's display, kept off the accessibility bus.
in_run()
{
    env HOME="$RUN_HOME" XDG_CONFIG_HOME="$RUN_HOME/.config" XDG_DATA_HOME="$RUN_HOME/.local/share" \
        XDG_CACHE_HOME="$RUN_HOME/.cache" XDG_STATE_HOME="$RUN_HOME/.local/state" XDG_RUNTIME_DIR="$RUN/runtime" \
        DISPLAY="$DISPLAY" NO_AT_BRIDGE=1 "$@"
}

# host_launch NAME COMMAND...: starts a host in a process group of its own on
# a session bus of its own; its output goes to $RUN/NAME.log.
host_launch()
{
    local name=$1
    shift
    setsid env HOME="$RUN_HOME" XDG_CONFIG_HOME="$RUN_HOME/.config" XDG_DATA_HOME="$RUN_HOME/.local/share" \
        XDG_CACHE_HOME="$RUN_HOME/.cache" XDG_STATE_HOME="$RUN_HOME/.local/state" XDG_RUNTIME_DIR="$RUN/runtime" \
        DISPLAY="$DISPLAY" NO_AT_BRIDGE=1 ${CH_HOST_ENV:-} dbus-run-session -- "$@" > "$RUN/$name.log" 2>&1 < /dev/null &
    local pid=$!
    eval "HOST_PID_$name=$pid"
    RUN_GROUPS+=("$pid")
}

host_pid() { eval "echo \${HOST_PID_$1:-}"; }
host_alive() { local pid; pid=$(host_pid "$1"); [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; }
host_gone() { ! host_alive "$1"; }

# host_await_exit NAME SECONDS: waits for a host to end by itself; a host still
# there at the deadline hangs, one killed by a signal crashed.
host_await_exit()
{
    local name=$1 limit=$2 pid status
    pid=$(host_pid "$name")
    if ! wait_until "$limit" host_gone "$name"; then
        run_fail "$name hung: still running ${limit} s after it was asked to quit (screen in hang.png)"
        import -silent -window root "$RUN/hang.png" 2> /dev/null
        kill -KILL -- "-$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
        return 1
    fi
    wait "$pid" 2> /dev/null
    status=$?
    eval "HOST_STATUS_$name=$status"
    return 0
}

host_status() { eval "echo \${HOST_STATUS_$1:-}"; }

# host_check_log NAME: X errors and crashes the host printed.
host_check_log()
{
    local log="$RUN/$1.log" line
    line=$(grep -E -m 1 "$CH_X_ERRORS" "$log" 2> /dev/null)
    [ -n "$line" ] && run_fail "X error in $1: $line"
    line=$(grep -E -m 1 "$CH_CRASHES" "$log" 2> /dev/null)
    [ -n "$line" ] && run_fail "crash in $1: $line"
    return 0
}

# host_expect_alive NAME WHAT: the host must still be running after WHAT.
host_expect_alive()
{
    if host_alive "$1"; then
        return 0
    fi
    local pid status
    pid=$(host_pid "$1")
    wait "$pid" 2> /dev/null
    status=$?
    eval "HOST_STATUS_$1=$status"
    host_check_log "$1"
    run_fail "$1 ended (status $status) after $2"
    return 1
}

# host_expect_clean_exit NAME: the status a host ended with was its own.
host_expect_clean_exit()
{
    local status
    status=$(host_status "$1")
    if [ -n "$status" ] && [ "$status" -ge 128 ]; then
        run_fail "$1 was killed by signal $((status - 128))"
    elif [ -n "$status" ] && [ "$status" -ne 0 ]; then
        run_fail "$1 exited with status $status"
    fi
}

# run_processes: the pids still carrying the run's HOME.
run_processes()
{
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        if grep -qzx "HOME=$RUN_HOME" "$environ" 2> /dev/null; then
            pid=${environ#/proc/}
            echo "${pid%/environ}"
        fi
    done
}

no_run_processes() { [ -z "$(run_processes)" ]; }

process_names()
{
    local pid
    for pid in "$@"; do
        printf '%s(%s) ' "$(cat "/proc/$pid/comm" 2> /dev/null)" "$pid"
    done
}

# plugin_processes: the plug-in's own processes (its page's helper and the
# web engine's) among those of the run.
plugin_processes()
{
    local pid
    for pid in $(run_processes); do
        grep -qE "^($CH_PLUGIN_PROCESSES)" "/proc/$pid/comm" 2> /dev/null && echo "$pid"
    done
}

# plugin_process_count: how many page helpers the run has now.
helper_count()
{
    local pid n=0
    for pid in $(run_processes); do
        grep -q '^plinket-webview' "/proc/$pid/comm" 2> /dev/null && n=$((n + 1))
    done
    echo "$n"
}

# run_end: stops whatever the scenario left running, then the run fails for
# any process that outlived its host, and its outcome joins the table.
run_end()
{
    local pid left
    for pid in "${RUN_GROUPS[@]}"; do
        if kill -0 "$pid" 2> /dev/null; then
            kill -TERM -- "-$pid" 2> /dev/null
            wait_until 10 eval "! kill -0 $pid 2> /dev/null" || kill -KILL -- "-$pid" 2> /dev/null
            wait "$pid" 2> /dev/null
        fi
    done
    # A helper sees its host gone once its channel closes: give it the time
    # to notice and leave, then name what is still there.
    if ! wait_until 15 no_run_processes; then
        left=$(run_processes)
        run_fail "left behind after the host ended: $(process_names $left)"
        for pid in $left; do kill -KILL "$pid" 2> /dev/null; done
    fi
    [ -n "${RUN_JACK:-}" ] && kill "$RUN_JACK" 2> /dev/null && wait "$RUN_JACK" 2> /dev/null
    x_display_stop
    RUN_JACK=""

    local outcome=pass detail=""
    if [ ${#RUN_FAILURES[@]} -gt 0 ]; then
        outcome=FAIL
        detail=$(printf '%s; ' "${RUN_FAILURES[@]}")
    elif [ ${#RUN_NOTES[@]} -gt 0 ]; then
        detail=$(printf '%s; ' "${RUN_NOTES[@]}")
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$RUN_HOST" "$RUN_FORMAT" "$RUN_SCENARIO" "$outcome" \
        "$((SECONDS - RUN_START))" "${detail%; }" >> "$CH_RESULTS"
    printf '%-10s %-5s %-22s %s %s\n' "$RUN_HOST" "$RUN_FORMAT" "$RUN_SCENARIO" "$outcome" "${detail%; }" >&2
}

run_fail() { RUN_FAILURES+=("$*"); }
run_note() { RUN_NOTES+=("$*"); }
run_failed() { [ ${#RUN_FAILURES[@]} -gt 0 ]; }

# -- windows -----------------------------------------------------------------

# find_window SECONDS ARGS...: the first visible window xdotool's search
# finds with ARGS, awaited up to SECONDS. Each search is a fresh one: a
# window that goes away while xdotool walks the tree ends that search with
# an X error, which must not end the wait.
find_window()
{
    local limit=$1
    shift
    found_window=""
    wait_until "$limit" search_window "$@"
    echo "$found_window"
}

search_window()
{
    found_window=$(xdotool search --onlyvisible "$@" 2> /dev/null | head -n 1)
    [ -n "$found_window" ]
}

window_gone() { ! xwininfo -id "$1" > /dev/null 2>&1; }
window_unmapped() { ! xwininfo -id "$1" 2> /dev/null | grep -q 'IsViewable'; }

# editor_views: every viewable window of the plug-in editor's size on the
# screen, as "id x y width height", whoever its parent is, one per place (the
# page's own window sits inside the editor's at the same size). The editor
# opens at 680 x 350.
editor_views()
{
    local id
    xwininfo -root -tree 2> /dev/null | awk '/ 680x350\+/ { print $1 }' | while read -r id; do
        xwininfo -id "$id" 2> /dev/null | awk -v id="$id" '
            /Absolute upper-left X/ { x = $NF }
            /Absolute upper-left Y/ { y = $NF }
            /Width:/ { w = $NF }
            /Height:/ { h = $NF }
            /Map State: IsViewable/ { viewable = 1 }
            END { if (viewable) print id, x, y, w, h }'
    done | sort -u -k2,2n -k3,3n
}

editor_view_count() { editor_views | wc -l; }
editor_views_at_least() { [ "$(editor_view_count)" -ge "$1" ]; }
editor_views_exactly() { [ "$(editor_view_count)" -eq "$1" ]; }

# shot FILE X Y W H: a picture of part of the screen.
shot()
{
    import -silent -window root -crop "$4x$5+$2+$3" +repage "$1" 2> /dev/null
}

# colour_count FILE: distinct colours in a picture; the page drawn shows many,
# an empty or black window a handful.
colour_count() { convert "$1" -format '%k' info: 2> /dev/null || echo 0; }

# view_page_drawn VIEW: the page has drawn in the view (text, waveforms and
# controls give it many colours; an empty or black window has a handful).
view_page_drawn()
{
    local id x y w h
    read -r id x y w h <<< "$1"
    shot "$RUN/page.png" "$x" "$y" "$w" "$h"
    [ "$(colour_count "$RUN/page.png")" -ge "${CH_PAGE_COLOURS:-40}" ]
}

# region_differs FILE X Y W H: that part of the screen no longer looks as in FILE.
region_differs()
{
    shot "$RUN/now.png" "$2" "$3" "$4" "$5"
    [ "$(compare -metric AE "$1" "$RUN/now.png" null: 2>&1 | cut -d' ' -f1)" != "0" ]
}

# close_by_button WINDOW: a click on the close button of the window
# manager's title bar (top right of openbox's frame), as a user closes a
# window with the mouse.
close_by_button()
{
    local frame geometry x y w
    frame=$(xwininfo -id "$1" -tree 2> /dev/null | awk '/Parent window id/ { print $4 }')
    geometry=$(xwininfo -id "$frame" 2> /dev/null) || return 1
    x=$(awk '/Absolute upper-left X/ { print $NF }' <<< "$geometry")
    y=$(awk '/Absolute upper-left Y/ { print $NF }' <<< "$geometry")
    w=$(awk '/Width:/ { print $NF }' <<< "$geometry")
    click_at $((x + w - 11)) $((y + 9))
}

click_at()
{
    xdotool mousemove --sync "$1" "$2" click 1
}

# page_point VIEW DX DY: a point of the page's 680 x 350 design, on screen.
page_point()
{
    local id x y w h
    read -r id x y w h <<< "$1"
    echo "$((x + $2 * w / 680)) $((y + $3 * h / 350))"
}

# The page's controls, in its 680 x 350 design.
PAGE_TAB_STRAIGHT="298 73"
PAGE_TAB_ROLL="370 73"
PAGE_TAB_SYNCOPATED="456 73"
# The typed value of the first knob (repeats) while "Roll" is shown. The
# tempo field is no use here: it is read-only while a host supplies a tempo,
# as Ardour does.
PAGE_ROLL_REPEATS_FIELD="183 285"

# page_click_tab WHERE VIEW TAB: clicks a pattern tab (straight, roll or
# syncopated); a page that does not redraw is frozen.
page_click_tab()
{
    local where=$1 view=$2 tab=$3 id x y w h point
    read -r id x y w h <<< "$view"
    case $tab in
        straight) point=$PAGE_TAB_STRAIGHT ;;
        roll) point=$PAGE_TAB_ROLL ;;
        syncopated) point=$PAGE_TAB_SYNCOPATED ;;
    esac
    # Park the pointer off the page first, so its hover does not count as
    # the page answering.
    xdotool mousemove --sync "$((x + w + 20))" "$((y + h + 20))"
    shot "$RUN/before-tab.png" "$x" "$y" "$w" "$h"
    # shellcheck disable=SC2046
    click_at $(page_point "$view" $point)
    if ! wait_until 10 region_differs "$RUN/before-tab.png" "$x" "$y" "$w" "$h"; then
        run_fail "frozen window in $where: the page did not redraw after a click on its \"${tab^}\" tab"
        return 1
    fi
}

# page_type_roll_repeats VIEW TEXT: clicks the typed value of the "Roll"
# pattern's repeats and types TEXT, Return.
page_type_roll_repeats()
{
    # shellcheck disable=SC2046
    click_at $(page_point "$1" $PAGE_ROLL_REPEATS_FIELD)
    xdotool type --delay 50 "$2"
    xdotool key Return
}

# client_windows_named PATTERN: the window manager's client windows whose
# title matches PATTERN (grep's), such as a host's plug-in windows.
client_windows_named()
{
    local window
    for window in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        xprop -id "$window" _NET_WM_NAME 2> /dev/null | grep -q "$1" && echo "$window"
    done
}

# -- the scenarios of a host with sessions -----------------------------------

# A host that keeps the plug-in in a session it saves runs the same five
# scenarios. Its script sets SESSION_HOST (the name it was launched under
# with host_launch, such as ardour) and SESSION_FILE (the session it saves),
# and defines the steps; each is false when it failed, and the run failed
# with it:
#   step_open COUNT          the session loaded with COUNT instances, their
#                            windows open and their pages drawn
#   step_reopen N            opens instance N's window again
#   step_remove N            deletes instance N, its window open
#   step_plugin_windows      the plug-in windows on screen, one id a line
#   step_close_window ID     closes one as a user does
#   step_save                saves the session, awaited
#   step_saved_values PARAM  PARAM's values in the saved session, one a line
#   step_quit                quits, awaited, and checks how it ended

session_host_name() { echo "${SESSION_HOST^}"; }

# close_plugin_windows: every plug-in window closed; the host stays.
close_plugin_windows()
{
    local window
    for window in $(step_plugin_windows); do
        step_close_window "$window"
    done
    if ! wait_until 30 editor_views_exactly 0; then
        run_fail "closing the plug-in windows left $(editor_view_count) on screen"
        return 1
    fi
    host_expect_alive "$SESSION_HOST" "closing the plug-in windows"
}

# expect_pages_drawn: every plug-in window on screen draws its page.
expect_pages_drawn()
{
    local view
    while read -r view; do
        if ! wait_until 30 view_page_drawn "$view"; then
            run_fail "a plug-in window in $(session_host_name) never drew its page"
            return 1
        fi
    done <<< "$(editor_views)"
}

# remove_plugin WINDOW BUTTON KEY WHAT X Y: in the host's WINDOW, a click of
# BUTTON on the plug-in at X Y and then KEY remove it, its window open. WHAT
# says what was done, for the messages.
remove_plugin()
{
    local window=$1 button=$2 key=$3 what=$4 x=$5 y=$6 before
    before=$(editor_view_count)
    xdotool windowactivate --sync "$window"
    xdotool mousemove --sync "$x" "$y" click "$button"
    xdotool key "$key"
    if ! wait_until 30 editor_views_exactly $((before - 1)); then
        run_fail "$what left its window on screen"
        return 1
    fi
    host_expect_alive "$SESSION_HOST" "$what"
}

session_saved_after() { [ "$SESSION_FILE" -nt "$1" ]; }

# save_with_keys WINDOW: ctrl+s in the host's WINDOW, awaited until the
# session file is written.
save_with_keys()
{
    touch "$RUN/before-save"
    xdotool windowactivate --sync "$1" key --clearmodifiers ctrl+s
    if ! wait_until 30 session_saved_after "$RUN/before-save"; then
        run_fail "$(session_host_name) did not save the session"
        return 1
    fi
}

saved_has()
{
    saved_has_values=$(step_saved_values "$1" | tr '\n' ' ')
    awk -v want="$2" '{ for (i = 1; i <= NF; ++i) if ($i + 0 == want + 0) found = 1 } END { exit ! found }' \
        <<< "$saved_has_values"
}

# expect_saved PARAMETER VALUE MESSAGE: saves until the session holds the
# value, for a few seconds (the page's change reaches the plug-in a moment
# after the click or key).
expect_saved()
{
    local deadline=$((SECONDS + 20))
    while :; do
        step_save || return 1
        saved_has "$1" "$2" && return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            run_fail "$3 (saved $1: ${saved_has_values:-none})"
            return 1
        fi
    done
}

scenario_open_close_reopen()
{
    run_begin "$SESSION_HOST" "$1" open-close-reopen || return
    step_open 1 || return
    local round
    for round in 1 2 3; do
        close_plugin_windows || return
        step_reopen 1 || return
    done
    step_quit
}

scenario_delete_with_window_open()
{
    run_begin "$SESSION_HOST" "$1" delete-with-window-open || return
    step_open 1 || return
    step_remove 1 || return
    step_quit
}

scenario_two_instances()
{
    run_begin "$SESSION_HOST" "$1" two-instances-delete-one || return
    step_open 2 || return
    step_remove 1 || return
    page_click_tab "the remaining window" "$(editor_views | head -n 1)" roll || return
    expect_saved pattern 1 "clicking \"Roll\" in the remaining window never reached $(session_host_name)"
    step_quit
}

scenario_quit_with_window_open()
{
    run_begin "$SESSION_HOST" "$1" quit-with-window-open || return
    step_open 1 || return
    step_quit
}

scenario_type_after_tab()
{
    run_begin "$SESSION_HOST" "$1" type-after-tab || return
    step_open 1 || return
    local view
    view=$(editor_views | head -n 1)
    page_click_tab "$(session_host_name)" "$view" roll || return
    page_type_roll_repeats "$view" 9
    expect_saved pattern 1 "clicking \"Roll\" never reached $(session_host_name)"
    expect_saved roll.repeats 9 "typing 9 into the repeats field after clicking a tab never reached $(session_host_name)"
    step_quit
}

# run_session_scenarios FORMAT...: every scenario in each format.
run_session_scenarios()
{
    local format scenario
    for format in "$@"; do
        for scenario in open_close_reopen delete_with_window_open two_instances quit_with_window_open type_after_tab; do
            "scenario_$scenario" "$format"
            run_end
        done
    done
}

# -- the table ----------------------------------------------------------------

print_table()
{
    local pass fail
    echo
    printf '%-10s %-6s %-24s %-8s %6s  %s\n' host format scenario outcome "time/s" detail
    printf '%-10s %-6s %-24s %-8s %6s  %s\n' ---------- ------ ------------------------ -------- ------ ------
    local host format scenario outcome seconds detail
    while IFS=$'\t' read -r host format scenario outcome seconds detail; do
        printf '%-10s %-6s %-24s %-8s %6s  %s\n' "$host" "$format" "$scenario" "$outcome" "$seconds" "$detail"
    done < "$CH_RESULTS"
    pass=$(awk -F'\t' '$4 == "pass"' "$CH_RESULTS" | wc -l)
    fail=$(awk -F'\t' '$4 != "pass"' "$CH_RESULTS" | wc -l)
    echo
    echo "$pass passed, $fail failed"
    [ "$fail" -eq 0 ]
}

# print_failures: each failed run again, with the last lines of its newest
# log, last in the output, where a CI page that keeps only the end shows them.
print_failures()
{
    local host format scenario outcome seconds detail log
    echo
    while IFS=$'\t' read -r host format scenario outcome seconds detail; do
        [ "$outcome" = pass ] && continue
        echo "$outcome $host $format $scenario: $detail"
        log=$(ls -t "$CH_WORK/$host-$format-$scenario"/*.log 2> /dev/null | head -n 1)
        [ -n "$log" ] && tail -n 4 "$log" | cut -c 1-200 | sed "s|^|  $(basename "$log"): |"
    done < "$CH_RESULTS"
}
