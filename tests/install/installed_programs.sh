#!/usr/bin/env bash
# The installed tree holds exactly the expected files, and tessarine-cli run from it finds its
# data files in <prefix>/share/tessarine: wherever the tree is moved, through a link, and not
# when the program is copied away from it.
set -euo pipefail
trap 'echo "FAIL: $BASH_COMMAND (line $LINENO)" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The files, and nothing else: a file that is not listed is as much a fault as one missing.
(cd "$PREFIX" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$work/files"
# The tree has every component, each package's files (expected-<component>-files.txt).
LC_ALL=C sort "$here"/expected-*-files.txt >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "installed files differ from the list"
for program in bin/tessarine bin/tessarine-cli bin/tessarine-dask; do
  [ -x "$PREFIX/$program" ] || fail "$program is not executable"
done

"$PREFIX/bin/tessarine-dask" --help | grep -q '^Usage: tessarine-dask' ||
  fail "tessarine-dask --help said no usage"

version=$("$PREFIX/bin/tessarine-cli" --version)
[ "$version" = "tessarine-cli $VERSION" ] || fail "--version said: $version"

# Letter case ignored, first spelling kept; an ending in no list is no address. Without the
# lists nothing at all would be found, with a warning.
input='Write to Ann@Example.COM, ann@example.com, bob@mail.example.org or x@host.zzzz'
expected=$'Ann@Example.COM\nbob@mail.example.org'
scan() { # PROGRAM: runs it on the input, output and errors kept apart
  "$1" text <<<"$input" >"$work/out" 2>"$work/err"
}

cp -a "$PREFIX" "$work/moved"
ln -s "$work/moved/bin/tessarine-cli" "$work/link-to-cli"
for program in "$PREFIX/bin/tessarine-cli" "$work/moved/bin/tessarine-cli" "$work/link-to-cli"; do
  if ! scan "$program"; then
    fail "$program ended with an error: $(cat "$work/err")"
    continue
  fi
  [ "$(cat "$work/out")" = "$expected" ] || fail "$program found: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$program complained: $(cat "$work/err")"
done

# The file command on a real file, and -o into a file.
printf 'from: Carol@Example.net\r\nto: carol@example.NET\r\n' >"$work/mail.txt"
"$PREFIX/bin/tessarine-cli" -o "$work/found.txt" file "$work/mail.txt"
[ "$(cat "$work/found.txt")" = "Carol@Example.net" ] || fail "file command found: $(cat "$work/found.txt")"

# A copy of the program alone has no data folder: the lookup is relative to the program, not a
# path fixed at build time. Beside it, the data files are found again.
mkdir "$work/alone" "$work/beside"
cp "$PREFIX/bin/tessarine-cli" "$work/alone/"
scan "$work/alone/tessarine-cli"
[ ! -s "$work/out" ] || fail "a lone copy found: $(cat "$work/out")"
grep -q 'no GTLD.db or CTLD.db' "$work/err" || fail "a lone copy gave no warning: $(cat "$work/err")"
cp "$PREFIX/bin/tessarine-cli" "$PREFIX"/share/tessarine/*.db "$work/beside/"
scan "$work/beside/tessarine-cli"
[ "$(cat "$work/out")" = "$expected" ] || fail "a copy with its data beside found: $(cat "$work/out")"

# PDF pages are laid out by the page process in <prefix>/libexec/tessarine, found from the
# program's own place: a stand-in there that notes its start and cannot serve shows it is looked
# for there. tessarine-cli never lays pages out itself (that would load a PDF engine and the
# window system's libraries into it): it says so once, and reads the rest.
content='BT /F1 12 Tf 72 720 Td (dana@example.com) Tj ET'
{
  printf '%%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
  printf '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n'
  printf '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]'
  printf ' /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj\n'
  printf '4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n'
  printf '5 0 obj << /Length %d >> stream\n%s\nendstream endobj\n' "${#content}" "$content"
  printf 'trailer << /Root 1 0 R >>\n%%%%EOF\n'
} >"$work/page.pdf"
read_pdf() { # PROGRAM
  "$1" --read-documents file "$work/page.pdf" 2>"$work/err"
}
[ "$(read_pdf "$PREFIX/bin/tessarine-cli")" = dana@example.com ] || fail "the PDF gave: $(read_pdf "$PREFIX/bin/tessarine-cli")"
[ ! -s "$work/err" ] || fail "reading the PDF complained: $(cat "$work/err")"
stand_in=$work/moved/libexec/tessarine/tessarine-pdf-text
printf '#!/bin/sh\ntouch "%s"\nexit 1\n' "$work/stand-in-started" >"$stand_in"
printf 'x@y.com\n' >"$work/plain.txt"
"$work/link-to-cli" --read-documents file "$work/page.pdf" "$work/plain.txt" "$work/page.pdf" \
  >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = x@y.com ] || fail "without its page process the files gave: $(cat "$work/out")"
[ "$(cat "$work/err")" = "tessarine-cli: PDF files cannot be read: their page process tessarine-pdf-text is missing or does not start (install the package tessarine-pdf)" ] ||
  fail "without its page process the PDFs were told as: $(cat "$work/err")"
[ -e "$work/stand-in-started" ] || fail "the page process in libexec/tessarine was not started"

[ "$failures" -eq 0 ]
