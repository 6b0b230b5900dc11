#!/usr/bin/env bash
# Builds everything and starts the program; any arguments go to it (a file or folder to put in
# the Scan File or Scan Folders field).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display to open the window on; here is tessarine-cli on the example text:" >&2
  exec "$build/bin/tessarine-cli" file "$root/examples/sample.txt"
fi
exec "$build/bin/tessarine" "$@"
