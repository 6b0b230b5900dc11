#!/usr/bin/env bash
# Removes the installed tree once every test that reads it has run.
set -euo pipefail
rm -rf "$PREFIX"
