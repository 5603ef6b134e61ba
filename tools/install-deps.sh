#!/usr/bin/env bash
# Installs the Debian packages a job needs, then the page's npm packages.
# Safe to run again: it skips what is present.
#   build  what the plug-ins, the Standalone and plinket-render need to build
#          and run, and espeak-ng for `make run`'s demo (the default)
#   test   all of that, and what the tests and benchmarks add
set -euo pipefail

kind="${1:-build}"

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libogg-dev
    # the web view's helper process
    libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
    # the demo phrase
    espeak-ng
)
case "$kind" in
    build) ;;
    test)
        packages+=(
            googletest libgtest-dev libgmock-dev libbenchmark-dev
            clang-22 libclang-rt-22-dev libfuzzer-22-dev
            xvfb xauth xdotool x11-utils imagemagick openbox
            liblilv-dev lilv-utils lv2-dev sordi libsuil-dev
            sox libsox-fmt-base
            man-db desktop-file-utils lintian
            chromium
        ) ;;
    *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
# Node.js and npm: any install that provides the commands will do.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's packages, exactly as locked.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -f "$root/ui/package-lock.json" ]; then
    stamp="$root/ui/node_modules/.install-stamp"
    if [ ! -f "$stamp" ] || [ "$root/ui/package-lock.json" -nt "$stamp" ]; then
        (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
        touch "$stamp"
    fi
fi
