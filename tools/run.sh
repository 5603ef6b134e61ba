#!/usr/bin/env bash
# The main job: installs the VST3 into ~/.vst3 and the LV2 bundle into ~/.lv2
# (where hosts look for each user's plug-ins); with a display it opens the
# Standalone, without one it renders a demo lead-in from a phrase spoken by
# espeak-ng and prints its path.
set -euo pipefail
build="${1:-build}"

artefacts="$build/Plinket_artefacts/Release"
if [ -d "$artefacts/VST3/ZOLV Plinket.vst3" ]; then
    mkdir -p "$HOME/.vst3"
    rm -rf "$HOME/.vst3/ZOLV Plinket.vst3"
    cp -R "$artefacts/VST3/ZOLV Plinket.vst3" "$HOME/.vst3/"
    echo "Installed: $HOME/.vst3/ZOLV Plinket.vst3"
fi

if [ -d "$artefacts/LV2/ZOLV Plinket.lv2" ]; then
    mkdir -p "$HOME/.lv2"
    rm -rf "$HOME/.lv2/ZOLV Plinket.lv2"
    cp -R "$artefacts/LV2/ZOLV Plinket.lv2" "$HOME/.lv2/"
    echo "Installed: $HOME/.lv2/ZOLV Plinket.lv2"
fi

if [ -n "${DISPLAY:-}" ] && [ -x "$artefacts/Standalone/ZOLV Plinket" ]; then
    exec "$artefacts/Standalone/ZOLV Plinket"
fi

demo="$build/demo"
mkdir -p "$demo"

# Real speech, made fresh rather than kept in the repository.
espeak-ng -s 150 -w "$demo/phrase.wav" "one two three, here we go"

# The word "one" at the start of the phrase, as a roll at 120 bpm.
"$build/plinket-render" "$demo/phrase.wav" -o "$demo/lead-in.wav" --force \
    --pattern roll --repeats 6 --bpm 120 --start 0 --end 0.3 > /dev/null
echo "Demo lead-in: $(cd "$demo" && pwd)/lead-in.wav"
