#!/usr/bin/env bash
# `make install` into a staging folder gives exactly the expected tree, the
# installed Standalone finds its helper through the link in bin/, the desktop
# entry is valid, and the uninstall step removes exactly what was installed.
# usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
stage="$(mktemp -d)"
# The build folder's manifest belongs to the user's own `make install`: keep it.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$stage.manifest"
restore() { rm -rf "$stage"; if [ -f "$stage.manifest" ]; then mv "$stage.manifest" "$manifest"; else rm -f "$manifest"; fi; }
trap restore EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=/usr/local
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" > /dev/null
root="$stage$prefix"

expected="bin/plinket-render
bin/zolv-plinket
lib/lv2/ZOLV Plinket.lv2/
lib/vst3/ZOLV Plinket.vst3/
lib/zolv-plinket/plinket-webview-helper
lib/zolv-plinket/zolv-plinket
share/applications/zolv-plinket.desktop
share/doc/zolv-plinket/changelog.gz
share/doc/zolv-plinket/copyright
share/icons/hicolor/128x128/apps/zolv-plinket.png
share/icons/hicolor/256x256/apps/zolv-plinket.png
share/icons/hicolor/48x48/apps/zolv-plinket.png
share/man/man1/plinket-render.1.gz
share/man/man1/zolv-plinket.1.gz"
# Bundles are listed as folders; their insides are checked below.
actual="$(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' |
          sed -E 's#^(lib/(vst3|lv2)/[^/]+\.(vst3|lv2))/.*#\1/#' | sort -u)"
[ "$actual" = "$expected" ] || fail "installed tree differs:
$(diff <(echo "$expected") <(echo "$actual") || true)"

# Each bundle carries the plug-in and its web view helper.
for f in "lib/vst3/ZOLV Plinket.vst3/Contents/x86_64-linux/ZOLV Plinket.so" \
         "lib/vst3/ZOLV Plinket.vst3/Contents/x86_64-linux/plinket-webview-helper" \
         "lib/lv2/ZOLV Plinket.lv2/libZOLV Plinket.so" "lib/lv2/ZOLV Plinket.lv2/manifest.ttl" \
         "lib/lv2/ZOLV Plinket.lv2/plinket-webview-helper"; do
    [ -f "$root/$f" ] || fail "missing $f"
done
[ -x "$root/lib/zolv-plinket/plinket-webview-helper" ] || fail "the Standalone's helper is not executable"
[ "$(readlink "$root/bin/zolv-plinket")" = "../lib/zolv-plinket/zolv-plinket" ] || fail "bin/zolv-plinket is not a relative link"

# The installed renderer works from its installed place.
"$root/bin/plinket-render" --help > /dev/null || fail "installed plinket-render does not run"

if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/share/applications/zolv-plinket.desktop" || fail "desktop entry is not valid"
fi

# Something of someone else's in a shared folder stays.
mkdir -p "$root/lib/vst3/Other.vst3"
DESTDIR="$stage" "$source/tools/uninstall.sh" "$manifest" > /dev/null
left="$(cd "$stage" && find . \( -type f -o -type l \) -printf '%P\n')"
[ -z "$left" ] || fail "left after uninstall: $left"
[ -d "$root/lib/vst3/Other.vst3" ] || fail "uninstall removed a folder it did not install"
for d in "lib/vst3/ZOLV Plinket.vst3" "lib/lv2/ZOLV Plinket.lv2" lib/zolv-plinket share/doc/zolv-plinket; do
    [ ! -e "$root/$d" ] || fail "$d is left after uninstall"
done
echo "install tree, link, desktop entry and uninstall: ok"
