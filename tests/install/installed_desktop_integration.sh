#!/usr/bin/env bash
# The installed program and the desktop, on a fresh profile. Installing makes Tessarine nobody's
# default opener: GIO names it for no text file, folder or unknown file. "Add to SendTo Menu"
# makes the file managers' own actions point at the installed program (not at the build folder),
# makes them anew after the tree has moved, removes the applications entry that earlier versions
# made, and still leaves Tessarine out of every default. The window runs offscreen under private
# data, config and runtime folders; the automatic update check is off, so nothing leaves the
# machine.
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
# The system's applications are the installed entry alone, with the MIME cache that a package
# manager's trigger builds, so that no other program on this machine takes a type first; and the
# entry's TryExec finds the program, as it does once it is installed.
export XDG_DATA_DIRS=$work/system PATH=$PREFIX/bin:$PATH
mkdir -p "$XDG_CONFIG_HOME/Orvandel/Tessarine" "$XDG_RUNTIME_DIR" "$work/system/applications"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$PREFIX/share/applications/example.orvandel.tessarine.desktop" "$work/system/applications/"
update-desktop-database "$work/system/applications"

types=(text/plain inode/directory application/octet-stream)
# What GIO says of a type, whole: grep -q on a pipe would end gio early, which pipefail counts.
gio_says() { gio mime "$1" 2>&1 || true; }
no_default_is_tessarine() { # WHEN
  local type said
  for type in "${types[@]}"; do
    said=$(gio_says "$type")
    if grep -qi tessarine <<<"$said"; then fail "$1: gio names Tessarine for $type: $said"; fi
  done
}

# The check can fail: an entry that declares the types is what GIO picks here.
mkdir -p "$work/control/applications"
sed 's/^Name=.*/&\nMimeType=text\/plain;inode\/directory;/' \
  "$PREFIX/share/applications/example.orvandel.tessarine.desktop" \
  >"$work/control/applications/example.orvandel.tessarine.desktop"
update-desktop-database "$work/control/applications"
XDG_DATA_DIRS=$work/control gio_says text/plain | grep -q '^Default application.*tessarine' ||
  fail "gio does not see an entry that declares text/plain: the check would prove nothing"

no_default_is_tessarine "installed"

printf '[Software]\nOrvandel\\Tessarine\\SendTo=1\nOrvandel\\Tessarine\\NotifyMeOnNewVersions=0\n' \
  >"$XDG_CONFIG_HOME/Orvandel/Tessarine/Tessarine.ini"
actions=(
  "$XDG_DATA_HOME/Thunar/sendto/example.orvandel.tessarine.desktop"
  "$XDG_DATA_HOME/kio/servicemenus/example.orvandel.tessarine.desktop"
  "$XDG_DATA_HOME/nautilus/scripts/Tessarine"
  "$XDG_CONFIG_HOME/caja/scripts/Tessarine"
  "$XDG_DATA_HOME/nemo/actions/example.orvandel.tessarine.nemo_action"
)
last=${actions[${#actions[@]} - 1]}

# Starts the program, waits until the last action is there (each is written whole, by a rename,
# in the order above), then ends the program.
start_and_wait_for_actions() {
  rm -f "${actions[@]}"
  "$1" >"$work/log" 2>&1 &
  pid=$!
  while [ ! -f "$last" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || true
      pid=
      fail "$1 ended before it made the actions: $(cat "$work/log")"
      return 1
    fi
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

check_actions_start() { # PROGRAM: what every action must start
  local action
  for action in "${actions[@]}"; do
    [ -f "$action" ] || { fail "no $action"; continue; }
    grep -qF "$1" "$action" || fail "$action does not start $1: $(cat "$action")"
    if grep -q '^Path=' "$action"; then fail "$action sets a working folder"; fi
  done
  grep -qx "Exec=\"$1\" %F" "${actions[0]}" || fail "Thunar: $(grep '^Exec=' "${actions[0]}")"
  desktop-file-validate "${actions[0]}" >"$work/out" 2>&1 || fail "$(cat "$work/out")"
  for action in "${actions[1]}" "${actions[2]}" "${actions[3]}"; do
    [ -x "$action" ] || fail "$action is not executable"
  done
  # No second Tessarine in menus, and no user entry that GIO could pick.
  if [ -n "$(ls -A "$XDG_DATA_HOME/applications" 2>/dev/null)" ]; then
    fail "the applications folder holds: $(ls -A "$XDG_DATA_HOME/applications")"
  fi
}

# What earlier versions wrote for the option, with its MIME cache: GIO made it the default for
# unknown files. The program removes it.
mkdir -p "$XDG_DATA_HOME/applications"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Tessarine' \
  'Comment=Find the e-mail addresses in a file or folder' "Exec=\"$PREFIX/bin/tessarine\" %f" \
  "Path=$PREFIX/bin/" 'MimeType=text/plain;application/octet-stream;inode/directory;' \
  'Terminal=false' >"$XDG_DATA_HOME/applications/Tessarine.desktop"
update-desktop-database "$XDG_DATA_HOME/applications"
gio_says application/octet-stream | grep -q '^Default application.*Tessarine' ||
  fail "the former entry is not the default: the check would prove nothing"
rm "$XDG_DATA_HOME/applications/mimeinfo.cache"

installed=$(realpath "$PREFIX/bin")
if start_and_wait_for_actions "$installed/tessarine"; then
  check_actions_start "$installed/tessarine"
fi
no_default_is_tessarine "after ticking the option"
# The option is stored and the actions made again at every start: they follow the program.
cp -a "$PREFIX" "$work/moved"
if start_and_wait_for_actions "$work/moved/bin/tessarine"; then
  check_actions_start "$(realpath "$work/moved/bin")/tessarine"
fi
no_default_is_tessarine "after a start from the moved tree"
[ "$failures" -eq 0 ]
