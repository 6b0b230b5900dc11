#!/usr/bin/env bash
# Removes the installed tree once every test that reads it has run.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
rm -rf "$PREFIX"
