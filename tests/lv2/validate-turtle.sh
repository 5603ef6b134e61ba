#!/bin/sh
# Runs lv2_validate on the built bundle's Turtle and fails on any error that is
# not one of the known errors in JUCE's generated Turtle (known-turtle-errors.txt).
# lv2_validate splits its arguments at spaces, so it checks a copy whose path
# has none.
set -eu
bundle="$1"
known="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$bundle" "$work/plugin.lv2"

status=0
lv2_validate "$work"/plugin.lv2/*.ttl > "$work/report" 2>&1 || status=$?
cat "$work/report"

grep -q "^Found [0-9]* errors" "$work/report" || [ "$status" -eq 0 ] || { echo "lv2_validate did not run"; exit 1; }

# One line per error: the message, then its non-empty detail lines, blank
# nodes (b123) written as _.
awk '
    /^error: / { if (line != "") print line; line = $0; next }
    /^Found / { next }
    line != "" && NF > 0 { sub (/^[ \t]+/, ""); if ($0 ~ /^b[0-9]+$/) $0 = "_"; line = line " | " $0 }
    END { if (line != "") print line }
' "$work/report" | LC_ALL=C sort > "$work/found"

if ! diff -u "$known" "$work/found"; then
    echo "lv2_validate reports errors beyond the known ones in JUCE's Turtle (diff above)"
    exit 1
fi
echo "Only the known errors of JUCE's generated Turtle: $(wc -l < "$work/found")"
