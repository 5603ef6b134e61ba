#!/usr/bin/env bash
# The main job: renders a demo lead-in from a phrase spoken by espeak-ng and prints its path.
set -euo pipefail
build="${1:-build}"
echo "Nothing to run yet in $build."
