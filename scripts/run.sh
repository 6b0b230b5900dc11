#!/usr/bin/env bash
# Builds everything and runs the program on the example text that the repository ships.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" >&2
exec "$build/bin/tessarine-cli" file "$root/examples/sample.txt" "$@"
