#!/usr/bin/env bash
# Installs the Debian packages a job needs, then the page's npm packages.
# Safe to run again: it skips what is present.
#   build  what the plug-ins, the Standalone and plinket-render need to build
#          and run, and espeak-ng for `make run`'s demo (the default)
#   test   all of that, and what the tests and benchmarks add
#   hosts  the Linux hosts `make check-hosts` runs the plug-in in (the ones
#          Debian ships), the JACK server the LV2-only hosts run on, and
#          what drives them on a virtual display; nothing else needs these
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
    hosts)
        packages=(
            ardour qtractor jalv audacity
            jackd2
            xvfb xauth openbox xdotool x11-utils imagemagick dbus
            # the stand-in for the ALSA sequencer is built from C
            gcc libc6-dev
            # reading saved sessions and host configs
            python3
        ) ;;
    *) echo "usage: $0 [build|test|hosts]" >&2; exit 2 ;;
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
    # jackd2 asks whether to enable real-time scheduling: the host checks need
    # no real-time rights, so keep the default answer without a prompt.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo_cmd debconf-set-selections
    # Other installs on the machine may hold the package lock for a while.
    $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$kind" = hosts ] && exit 0

# The page's packages, exactly as locked.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -f "$root/ui/package-lock.json" ]; then
    stamp="$root/ui/node_modules/.install-stamp"
    if [ ! -f "$stamp" ] || [ "$root/ui/package-lock.json" -nt "$stamp" ]; then
        (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
        touch "$stamp"
    fi
fi
