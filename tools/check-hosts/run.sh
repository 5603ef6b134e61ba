#!/usr/bin/env bash
# Runs the built plug-in in the Linux hosts Debian ships, each scenario on a
# display and in a home of its own, and prints one line per host, format and
# scenario. Usage: run.sh BUILD_DIR [HOST...] (hosts: jalv ardour qtractor
# audacity; all by default). Exits non-zero if any scenario failed.
# CH_KEEP=1 keeps the runs' logs and pictures.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
CH_BUILD="$(cd "${1:?usage: run.sh BUILD_DIR [HOST...]}" && pwd)"
shift
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(jalv ardour qtractor audacity)

CH_WORK="$(mktemp -d /tmp/check-hosts.XXXXXX)"
export CH_BUILD CH_WORK
: > "$CH_WORK/results.tsv"

. "$here/lib.sh"

for bundle in "$CH_VST3" "$CH_LV2"; do
    if [ ! -d "$bundle" ]; then
        echo "run.sh: $bundle is missing: build Plinket_VST3 and Plinket_LV2 first" >&2
        exit 2
    fi
done

# The sequencer stand-in is built fresh for each check, like everything the
# runs use.
cc -shared -fPIC -O2 -Wall -o "$CH_WORK/seq-standin.so" "$here/seq-standin.c" || exit 2
export CH_SEQ_STANDIN="$CH_WORK/seq-standin.so"

started=$SECONDS
for host in "${hosts[@]}"; do
    if [ ! -f "$here/$host.sh" ]; then
        echo "run.sh: no host called $host" >&2
        exit 2
    fi
    bash "$here/$host.sh"
done
took=$((SECONDS - started))

print_table
status=$?
echo "total time: ${took} s"
[ $status -eq 0 ] || print_failures

if [ "${CH_KEEP:-0}" = 1 ] || [ $status -ne 0 ]; then
    echo "logs: $CH_WORK"
else
    rm -rf "$CH_WORK"
fi
exit $status
