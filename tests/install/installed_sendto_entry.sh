#!/usr/bin/env bash
# The installed desktop program, started with "Add to SendTo Menu" on, makes the file manager's
# entry point at itself in the installed tree (not at the build folder), and makes it anew after
# the tree has moved. It runs offscreen under a private config and data folder; the automatic
# update check is off, so nothing leaves the machine.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Orvandel/Tessarine" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[Software]\nOrvandel\\Tessarine\\SendTo=1\nOrvandel\\Tessarine\\NotifyMeOnNewVersions=0\n' \
  >"$XDG_CONFIG_HOME/Orvandel/Tessarine/Tessarine.ini"
entry=$XDG_DATA_HOME/applications/Tessarine.desktop

# Starts the program, waits until the entry is there (it is written whole, by a rename), then
# ends the program.
start_and_wait_for_entry() {
  rm -f "$entry"
  "$1" >"$work/log" 2>&1 &
  pid=$!
  while [ ! -f "$entry" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || true
      pid=
      fail "$1 ended before it made the entry: $(cat "$work/log")"
      return 1
    fi
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

check_entry_points_at() { # DIR: the bin folder the entry must start the program from
  grep -qx "Exec=\"$1/tessarine\" %f" "$entry" || fail "entry for $1: $(grep '^Exec=' "$entry")"
  grep -qx "Path=$1/" "$entry" || fail "entry for $1: $(grep '^Path=' "$entry")"
  desktop-file-validate "$entry" >"$work/out" 2>&1 || fail "$(cat "$work/out")"
}

installed=$(realpath "$PREFIX/bin")
if start_and_wait_for_entry "$installed/tessarine"; then
  check_entry_points_at "$installed"
fi
# The option is stored and the entry made again at every start: it follows the program.
cp -a "$PREFIX" "$work/moved"
if start_and_wait_for_entry "$work/moved/bin/tessarine"; then
  check_entry_points_at "$(realpath "$work/moved/bin")"
fi
[ "$failures" -eq 0 ]
