#!/usr/bin/env bash
# Remakes the README's pictures of the scan pages: the real window, offscreen, after real scans
# of examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" >&2
"$build/bin/tessarine-screenshots" "$root/examples" "$root/docs/screenshots"
