#!/usr/bin/env bash
# Takes the user guide's pictures (docs/images/*.png) from the real plug-in
# window: builds the picture taker with the test build's settings and runs it
# on a virtual display with a window manager. Run it again whenever the page
# changes, and commit the pictures with the change.
#
#   tools/guide-pictures.sh [BUILD_DIR]   take the pictures
#   tools/guide-pictures.sh --check       every picture the guide shows is
#                                         there, and every picture is shown
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if [ "${1:-}" = "--check" ]; then
    status=0
    shown="$(grep -o '](images/[^)]*)' docs/guide.md | sed 's/^](//; s/)$//' | sort -u)"

    for picture in $shown; do
        [ -f "docs/$picture" ] || { echo "docs/guide.md shows docs/$picture, which is missing" >&2; status=1; }
    done

    for file in docs/images/*.png; do
        [ -e "$file" ] || continue
        grep -qx "images/$(basename "$file")" <<< "$shown" \
            || { echo "$file is not shown in docs/guide.md" >&2; status=1; }
    done

    exit $status
fi

build="${1:-build}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
export CCACHE_NOHASHDIR=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKET_TESTS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target plinket_guide_pictures
"$root/tests/support/on-display.sh" "$build/plinket_guide_pictures" "$root/docs/images"
