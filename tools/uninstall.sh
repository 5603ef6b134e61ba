#!/usr/bin/env bash
# Removes what `make install` wrote, as listed in CMake's install manifest,
# and then the folders that are the plug-in's own (its bundles, its program
# folder, its documentation folder) once they are empty. Folders it shares
# with other software (lib/vst3, share/icons/…) stay. The manifest lists the
# paths without DESTDIR: a staged install is removed with the same DESTDIR.
set -euo pipefail
destdir="${DESTDIR:-}"
manifest="${1:?usage: uninstall.sh build/install_manifest.txt}"
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest not found: nothing was installed from this build folder" >&2
    exit 1
fi

own_folders=()
while IFS= read -r path || [ -n "$path" ]; do
    [ -n "$path" ] || continue
    path="$destdir$path"
    if [ -e "$path" ] || [ -L "$path" ]; then
        rm -f -- "$path"
        echo "Removed: $path"
    fi
    dir="$(dirname -- "$path")"
    while [[ "$dir" == *"/ZOLV Plinket.vst3"* || "$dir" == *"/ZOLV Plinket.lv2"* || "$dir" == */zolv-plinket ]]; do
        own_folders+=("$dir")
        dir="$(dirname -- "$dir")"
    done
done < "$manifest"

# Deepest first, so a bundle's inner folders go before the bundle itself.
if [ ${#own_folders[@]} -gt 0 ]; then
    printf '%s\n' "${own_folders[@]}" | sort -u | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2- |
    while IFS= read -r dir; do
        rmdir -- "$dir" 2>/dev/null && echo "Removed: $dir/" || true
    done
fi
rm -f -- "$manifest"
