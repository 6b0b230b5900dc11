#!/usr/bin/env bash
# Builds everything and runs every test. Under CI (CI=true) as root, the tests that root skips
# (files without read permission bind no superuser) then run again as an ordinary user.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" | tee "$build/ctest-output.txt"
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  python3 -B "$root/scripts/unprivileged-tests.py" "$build" "$build/ctest-output.txt"
fi
