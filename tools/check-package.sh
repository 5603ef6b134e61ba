#!/usr/bin/env bash
# Checks the Debian package as a user's system meets it: lintian passes it
# without errors; it installs with its dependencies; lilv lists the LV2
# plug-in with no LV2_PATH set; Ardour's VST3 scanner indexes the plug-in
# under /usr/lib/vst3; the installed Standalone opens its window with the page;
# and a purge leaves nothing of it behind.
# usage: check-package.sh BUILD_DIR        (as root: it installs and purges)
set -uo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(ls "$build"/zolv-plinket_*_amd64.deb 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { echo "no package in $build: run make package" >&2; exit 2; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

passed=0; failed=0
check() # name, command...
{
    local name="$1"; shift
    if "$@"; then echo "ok: $name"; passed=$((passed + 1)); else echo "FAIL: $name"; failed=$((failed + 1)); fi
}

export DEBIAN_FRONTEND=noninteractive
work="$(mktemp -d)"
trap 'apt-get purge -y -qq zolv-plinket > /dev/null 2>&1; rm -rf "$work"' EXIT

lintian_clean()
{
    lintian --fail-on error --suppress-tags-from-file "$root/packaging/lintian-accepted" "$deb" > "$work/lintian" 2>&1
    local status=$?
    cat "$work/lintian"
    return $status
}
check "lintian reports no error" lintian_clean

# Ardour's scanner needs Ardour; the package itself does not.
if [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    apt-get install -y -qq --no-install-recommends ardour > /dev/null
fi

apt-get purge -y -qq zolv-plinket > /dev/null 2>&1
check "the package installs with its dependencies" apt-get install -y -qq "$deb"
dpkg -L zolv-plinket > "$work/files"

# A HOME of its own: a copy in ~/.lv2 (from `make run`) must not count.
lv2_listed() { mkdir -p "$work/lv2-home"; env -u LV2_PATH HOME="$work/lv2-home" lv2ls | grep -qx "https://zolvrecords.com/plugins/plinket"; }
check "lv2ls lists the plug-in without LV2_PATH" lv2_listed

vst3_indexed()
{
    # Every bundle in the system folder, as Ardour scans it, with a cache of this run's own.
    local home="$work/ardour-home"
    mkdir -p "$home"
    HOME="$home" XDG_CACHE_HOME="$home/cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
        /usr/lib/ardour7/ardour-vst3-scanner -f /usr/lib/vst3/*.vst3 > "$work/scan" 2>&1
    grep -rqs "ZOLV Plinket" "$home/cache" || { cat "$work/scan"; return 1; }
}
check "Ardour's VST3 scanner indexes it under /usr/lib/vst3" vst3_indexed

standalone_opens()
{
    HOME="$work/standalone-home" timeout 120 "$root/tests/support/on-display.sh" \
        "$root/tests/install/open-standalone.sh" /usr/bin/zolv-plinket
}
check "the installed Standalone opens its window with the page" standalone_opens

purged_clean()
{
    apt-get purge -y -qq zolv-plinket > /dev/null || return 1
    local left=0
    while IFS= read -r path; do
        [ -f "$path" ] || [ -L "$path" ] || continue
        echo "left after purge: $path"; left=1
    done < "$work/files"
    for d in "/usr/lib/vst3/ZOLV Plinket.vst3" "/usr/lib/lv2/ZOLV Plinket.lv2" /usr/lib/zolv-plinket /usr/share/doc/zolv-plinket; do
        [ ! -e "$d" ] || { echo "left after purge: $d"; left=1; }
    done
    return $left
}
check "a purge leaves nothing behind" purged_clean

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
