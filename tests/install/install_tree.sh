#!/usr/bin/env bash
# Installs the built project into a fresh prefix that the other installed_* tests share.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
rm -rf "$PREFIX"
mkdir -p "$PREFIX"
"$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null
