#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Figures, never pass/fail.
set -uo pipefail
build="${1:-build}"
for b in "$build"/bench/*; do
    [ -x "$b" ] && [ -f "$b" ] || continue
    # The web view's helper sits beside the benchmark that starts it.
    [ "$(basename "$b")" = plinket-webview-helper ] && continue
    echo "== $(basename "$b")"
    "$b"
done
ui="$(dirname "$0")/../ui"
if [ -d "$ui/node_modules" ]; then
    echo "== page bundle"
    node "$ui/scripts/bundle-size.mjs"
fi
