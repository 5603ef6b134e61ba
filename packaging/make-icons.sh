#!/usr/bin/env bash
# Draws the desktop icons from the page's knob (ImageMagick): the knob on a
# dark rounded tile with an accent dot. Run by hand when the knob changes;
# the icons are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
knob=../ui/assets/obsidian-knob-256.png
for size in 48 128 256; do
    convert -size 256x256 xc:none -fill '#15161a' -draw 'roundrectangle 8,8 247,247 44,44' \
        "$knob" -gravity center -composite \
        -fill '#ff5a1f' -draw 'circle 128,60 128,46' \
        -resize "${size}x${size}" -strip "icons/zolv-plinket-$size.png"
done
