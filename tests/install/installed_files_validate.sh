#!/usr/bin/env bash
# Every installed file for the desktop passes its standard validator with nothing to say: the
# desktop entry, the AppStream metadata (also against the installed tree: entry, icon, binaries),
# both manual pages, the icons' sizes and the completion's syntax.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
id=example.orvandel.tessarine
share=$PREFIX/share

entry=$share/applications/$id.desktop
if ! desktop-file-validate "$entry" >"$work/out" 2>&1 || [ -s "$work/out" ]; then
  fail "desktop-file-validate: $(cat "$work/out")"
fi
grep -qx 'Exec=tessarine %f' "$entry" || fail "the entry does not start tessarine with a file"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"

# Under the reserved "example" domain the id cannot be shown to be a real reverse domain name;
# that one remark is expected, anything else is a fault.
metainfo=$share/metainfo/$id.metainfo.xml
remarks() { grep -E '^[A-Z]: ' "$work/out" | grep -v "^I: $id:[0-9]*: cid-maybe-not-rdns $id\$" || true; }
if ! appstreamcli validate --no-net --pedantic "$metainfo" >"$work/out" 2>&1; then
  fail "appstreamcli validate: $(cat "$work/out")"
fi
[ -z "$(remarks)" ] || fail "appstreamcli validate remarks: $(remarks)"
if ! appstreamcli validate-tree --no-net --pedantic "$PREFIX" >"$work/out" 2>&1; then
  fail "appstreamcli validate-tree: $(cat "$work/out")"
fi
[ -z "$(remarks)" ] || fail "appstreamcli validate-tree remarks: $(remarks)"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo lacks release $VERSION"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo launches another entry"
for shot in scan-file scan-folders scan-text scan-urls; do
  grep -q "<image>https://$WEB_HOST/products/tessarine/screenshots/$shot.png</image>" "$metainfo" ||
    fail "metainfo lacks the screenshot $shot under $WEB_HOST"
done

for page in tessarine tessarine-cli; do
  file=$share/man/man1/$page.1.gz
  if ! LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$file" >"$work/out" 2>"$work/err" ||
    [ -s "$work/err" ]; then
    fail "man $page: $(cat "$work/err")"
  fi
  grep -q "^NAME" "$work/out" || fail "man $page rendered no NAME section"
  grep -q "Tessarine $VERSION" "$work/out" || fail "man $page does not carry version $VERSION"
done
# Every option of the program's own help is in its manual page.
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$share/man/man1/tessarine-cli.1.gz" >"$work/page" 2>/dev/null
"$PREFIX/bin/tessarine-cli" --help | grep -oE '^  (-[-a-z]+)' | while read -r option; do
  grep -qe "$option" "$work/page" || echo "$option"
done >"$work/missing"
[ ! -s "$work/missing" ] || fail "the manual page lacks: $(tr '\n' ' ' <"$work/missing")"

# The PNG header's width and height (big-endian, bytes 16 to 23) match the folder's size.
for png in "$share"/icons/hicolor/*/apps/$id.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

bash -n "$share/bash-completion/completions/tessarine-cli" || fail "the completion does not parse"

[ "$failures" -eq 0 ]
