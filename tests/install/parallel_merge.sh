#!/usr/bin/env bash
# The README's GNU parallel form of a folder scan, run as it stands there with the installed
# tessarine-cli on a small tree (in blocks of one or two files), gives exactly what one
# `tessarine-cli folder` run gives: the same addresses, order, spelling, sources, places and
# counts. The tree is made so that any other order of its folders changes the result, which the
# test also shows with plain byte order.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=$PREFIX/bin:$PATH HOME=$work/home LC_ALL=C.UTF-8
mkdir -p "$HOME"

# The block that follows the marker line in the README.
awk '/<!-- The parallel_merge test runs the next block/ { marked = 1; next }
     marked && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$SOURCE_DIR/README.md" >"$work/readme-form.sh"
grep -q '^tree=' "$work/readme-form.sh" || { echo "FAIL: no parallel block in the README" >&2; exit 1; }

# Every folder holds its own address and one shared address, spelled its own way: the first
# folder scanned decides the spelling. Folder names put the walk's order (ASCII letters without
# case, then bytes; "_" before letters; a folder before its sibling "a-c") against byte order.
tree=$work/tree
add() { # FOLDER WORD: a file in FOLDER with one address of its own and the shared one
  mkdir -p "$tree/$1"
  printf 'Write to %s@example.com or %s.\n' "$2" "$3" >"$tree/$1/notes $2.txt"
}
add . root other@example.com
add _u under SHARED@example.com
add A upper shared@EXAMPLE.com
add a lower Shared@Example.com
add a/b deep shaRED@example.com
add "a/b/it's" deeper sharED@example.com
add a-c dash SHAred@example.com
add Ab mixed sHARED@example.com
add "B c" space shareD@example.com
add .hidden hidden HIDDEN@example.com
printf 'z@example.com\n' >"$tree/B c/.dot.txt"
ln -s a "$tree/link-to-a"
: >"$tree/a/empty.txt"

tessarine-cli --format jsonl folder "$tree" >"$work/single.jsonl"
[ "$(wc -l <"$work/single.jsonl")" -eq 11 ] || { echo "FAIL: one run found: $(cat "$work/single.jsonl")" >&2; exit 1; }
grep -q '"address":"other@example.com",.*"count":1}' "$work/single.jsonl"
grep -q '"address":"SHARED@example.com",.*"count":8}' "$work/single.jsonl"

# Blocks of about 100 bytes of the list: one or two files each.
(cd "$work" && sed -e "s|^tree=.*|tree=$(printf '%q' "$tree")|" -e 's|--block 1M|--block 100|' \
  readme-form.sh | bash -eo pipefail)
grep -q -- '--block 1M' "$work/readme-form.sh"
if ! diff -u "$work/single.jsonl" "$work/found.jsonl"; then
  echo "FAIL: the merged parts differ from one run" >&2
  exit 1
fi

# The fixture tells orders apart: folders in plain byte order merge to something else.
find "$tree" -name '.?*' -prune -o -type d -print | LC_ALL=C sort |
  parallel -k tessarine-cli --format jsonl --no-recursive folder {} |
  tessarine-cli --format jsonl merge - >"$work/byte-order.jsonl"
if cmp -s "$work/single.jsonl" "$work/byte-order.jsonl"; then
  echo "FAIL: the tree does not tell the walk's order from byte order" >&2
  exit 1
fi
