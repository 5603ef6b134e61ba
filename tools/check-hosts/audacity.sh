#!/usr/bin/env bash
# Audacity (LV2 only) on a JACK dummy server. Audacity looks at new plug-ins
# as it starts and keeps its verdict in pluginregistry.cfg; a plug-in it
# cannot instantiate is marked invalid and disabled ("Incompatible plugin(s)
# found"). Its scripting pipe (mod-script-pipe, enabled in the run's
# settings) then applies the effect to a generated tone, as a menu would.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

SCRIPT_MODULE=/usr/lib/audacity/modules/mod-script-pipe.so

# The settings of a user who enabled the scripting module and chose JACK,
# with Audacity's temporary files kept inside the run.
audacity_prepare()
{
    mkdir -p "$RUN_HOME/.config/audacity" "$RUN/audacity-temp"
    cat > "$RUN_HOME/.config/audacity/audacity.cfg" << EOF
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$RUN/audacity-temp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$SCRIPT_MODULE
[ModuleDateTime]
mod-script-pipe=$(date -r "$SCRIPT_MODULE" +%Y-%m-%dT%H:%M:%S)
[AudioIO]
Host=JACK Audio Connection Kit
PlaybackDevice=system
RecordingDevice=system
EOF
}

registry() { echo "$RUN_HOME/.config/audacity/pluginregistry.cfg"; }

# registry_entry KEY: the value Audacity keeps for the plug-in.
registry_entry()
{
    awk -v uri="$CH_LV2_URI" -v key="$1" -F= '
        /^\[/ { ours = 0 }
        $1 == "Path" && $2 == uri { ours = 1 }
        ours && $1 == key { print $2; exit }' "$(registry)" 2> /dev/null
}

registered() { [ -n "$(registry_entry Valid)" ]; }

audacity_start()
{
    audacity_prepare
    host_launch audacity audacity
    AUDACITY_WINDOW=$(find_window 120 --name '^Audacity$')
    if [ -z "$AUDACITY_WINDOW" ]; then
        host_check_log audacity
        run_fail "Audacity's window never showed"
        return 1
    fi
    if ! wait_until 60 registered; then
        run_fail "Audacity never registered the plug-in"
        return 1
    fi
}

# audacity_accepts: the plug-in is valid and enabled, with no notice.
audacity_accepts()
{
    local notice
    notice=$(find_window 5 --name '^New Plugins$')
    if [ "$(registry_entry Valid)" != 1 ] || [ "$(registry_entry Enabled)" != 1 ] || [ -n "$notice" ]; then
        run_fail "Audacity refused the plug-in (Valid=$(registry_entry Valid), Enabled=$(registry_entry Enabled)$([ -n "$notice" ] && echo ', "Incompatible plugin(s) found"'))"
        return 1
    fi
}

# audacity_dismiss: closes the notices Audacity opens at start over its window.
audacity_dismiss()
{
    local window
    for window in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
        [ $((window)) -eq "$AUDACITY_WINDOW" ] && continue
        close_by_button "$window"
    done
}

save_question() { find_window 1 --name '^Save changes'; }

# audacity_quit: File > Exit (Ctrl+Q), the project not saved if it asks.
audacity_quit()
{
    audacity_dismiss
    xdotool windowactivate --sync "$AUDACITY_WINDOW" key --clearmodifiers ctrl+q
    if wait_until 20 eval 'host_gone audacity || [ -n "$(save_question)" ]' && host_alive audacity; then
        xdotool windowactivate --sync "$(save_question)" key --clearmodifiers alt+n
    fi
    host_await_exit audacity 60 || return 1
    host_check_log audacity
    host_expect_clean_exit audacity
}

scenario_loads()
{
    run_begin audacity lv2 loads-at-start || return
    start_jack || return
    audacity_start || return
    audacity_accepts
    audacity_quit
}

scenario_apply()
{
    run_begin audacity lv2 apply-to-a-tone || return
    start_jack || return
    audacity_start || return
    if ! audacity_accepts; then
        audacity_quit
        return
    fi
    # On a fresh profile (the plug-in scan at start) Audacity's scripting pipe
    # never takes a writer; started again, with the scan behind it, it does.
    audacity_quit || return
    audacity_start || return
    audacity_dismiss
    local result
    result=$(python3 "$here/audacity-pipe.py" 'NewMonoTrack:' 'Select: Start=0 End=1 Mode=Set' \
        'Tone: Frequency=440 Amplitude=0.5' 'ZolvPlinket:' 2>&1)
    echo "$result" > "$RUN/pipe.log"
    if ! grep -q '^ZolvPlinket: .*OK' <<< "$result"; then
        run_fail "applying the effect failed: $(tail -n 1 <<< "$result")"
    fi
    host_expect_alive audacity "applying the effect" || return
    audacity_quit
}

for scenario in loads apply; do
    "scenario_$scenario"
    run_end
done
