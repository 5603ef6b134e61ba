#!/usr/bin/env bash
# Installs the Linux hosts the plug-in is checked in (the ones Debian ships),
# the JACK server the LV2-only hosts run on, and what drives them under a
# virtual display. Only `make check-hosts` needs these: building and the
# ordinary tests never do. Safe to run again: it skips what is present.
set -euo pipefail

packages=(
    # hosts
    ardour qtractor jalv audacity
    # the audio server the LV2-only hosts run on, and its client tools
    jackd2
    # a display, a window manager and the tools that drive the hosts' windows
    xvfb xauth openbox xdotool x11-utils imagemagick dbus
    # the stand-in for the ALSA sequencer is built from C
    gcc libc6-dev
    # reading saved sessions and host configs
    python3
)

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
    # jackd2 asks whether to enable real-time scheduling: the checks need no
    # real-time rights, so keep the default answer without a prompt.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo_cmd debconf-set-selections
    # Other installs on the machine may hold the package lock for a while.
    $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -qq
    $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
