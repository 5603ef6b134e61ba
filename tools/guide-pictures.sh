#!/usr/bin/env bash
# Takes the user guide's pictures (docs/images/*.png) from the real plug-in
# window: builds the picture taker with the test build's settings and runs it
# on a virtual display with a window manager. Run it again whenever the page
# changes, and commit the pictures with the change.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
cd "$root"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
export CCACHE_NOHASHDIR=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKET_TESTS=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target plinket_guide_pictures

"$root/tests/support/on-display.sh" "$build/plinket_guide_pictures" "$root/docs/images"
