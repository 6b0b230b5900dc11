#!/usr/bin/env bash
# CPack makes the .debs in a temporary folder, one per need: tessarine-cli (the command line and
# its read module, with no window-system, widget or PDF-engine library in its Depends),
# tessarine-pdf (the PDF page process) and tessarine (the window, which depends on the other two
# at its own version). For each: its control fields, a Depends that covers the package of every
# library its programs link (as dpkg-shlibdeps finds them), exactly its files of an install
# under /usr, stripped programs; and tessarine-cli taken out of its package alone runs, finds
# its data files in usr/share/tessarine and reads a document through its read module.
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

arch=$(dpkg --print-architecture)
"$CPACK_COMMAND" --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
made=$(cd "$work/out" && ls -- *.deb | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "tessarine-cli_${VERSION}_$arch.deb tessarine-ocr_${VERSION}_$arch.deb tessarine-pdf_${VERSION}_$arch.deb tessarine_${VERSION}_$arch.deb " ] ||
  fail "the packages made are: $made"

deb=
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { # NAME VALUE
  [ "$(field "$1")" = "$2" ] || fail "$(basename "$deb"): $1 is '$(field "$1")', expected '$2'"
}
# Depends as a list of package names, versions dropped.
depends() { field Depends | tr ',' '\n' | sed 's/([^)]*)//; s/ //g' | LC_ALL=C sort -u; }

# PACKAGE COMPONENT PROGRAM...: the fields, the Depends against what the programs link, the files.
check_package() {
  local package=$1 component=$2
  shift 2
  deb=$work/out/${package}_${VERSION}_$arch.deb
  [ -f "$deb" ] || { fail "no $deb"; return; }
  expect_field Package "$package"
  expect_field Version "$VERSION"
  expect_field Architecture "$arch"
  expect_field Section utils
  expect_field Priority optional
  expect_field Homepage "https://$WEB_HOST/products/tessarine/"
  [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "$package: Maintainer: $(field Maintainer)"
  [[ $(field Description) == "find the e-mail addresses"* ]] || fail "$package: Description: $(field Description)"
  [ "$(field Description | awk 'length > 80' | wc -l)" -eq 0 ] || fail "$package: Description has long lines"
  depends >"$work/$package.depends"

  local root=$work/root-$package
  mkdir "$root"
  dpkg-deb -x "$deb" "$root"
  local program binary soname path owner candidate
  for program in "$@"; do
    binary=$root/usr/$program
    # The package of each library the program links directly must be in Depends.
    for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldconfig -p | awk -v s="$soname" '!found && $1 == s && /x86-64|x86_64|64bit/ { print $NF; found = 1 }')
      [ -n "$path" ] || path=$(ldconfig -p | awk -v s="$soname" '!found && $1 == s { print $NF; found = 1 }')
      owner=
      for candidate in "$(realpath "$path")" "$path"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) || true
        [ -n "$owner" ] && break
      done
      grep -qx "$owner" "$work/$package.depends" ||
        fail "$program links $soname of $owner, which the Depends of $package lack"
    done
    ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$program is not stripped"
  done

  # Exactly the files of its component's install, under /usr, owned by root.
  dpkg-deb -c "$deb" >"$work/contents"
  awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort >"$work/files"
  diff -u "$here/expected-$component-files.txt" "$work/files" || fail "the files of $package differ from the list"
  ! awk '$2 != "root/root"' "$work/contents" | grep -q . || fail "$package: files not owned by root"
}

# The program, its read module and every reader module.
check_package tessarine-cli cli bin/tessarine-cli $(grep '^libexec/tessarine/lib' "$here/expected-cli-files.txt")
for package in libpcre2-8-0 libstdc++6 libc6 libcurl4 libgmime-3.0-0 libarchive13 libxml2 libmagic1 \
  libexpat1 libqpdf29 libsqlite3-0 libpff1 libbfio1; do
  grep -qx "$package" "$work/tessarine-cli.depends" || fail "tessarine-cli: Depends lacks $package: $(field Depends)"
done
# A server takes the command line without a display: no window system, widget or PDF engine.
if grep -E '^(libqt6|libx11|libxcb|libgl1|libglx|libegl|libopengl|libfontconfig|libfreetype|libharfbuzz|tessarine)' \
  "$work/tessarine-cli.depends"; then
  fail "tessarine-cli depends on the above"
fi
expect_field Recommends "ca-certificates, tessarine-pdf (= $VERSION), tessarine-ocr (= $VERSION)"

check_package tessarine-pdf pdf libexec/tessarine/tessarine-pdf-text
grep -qx libqt6pdf6 "$work/tessarine-pdf.depends" || fail "tessarine-pdf: Depends lacks libqt6pdf6: $(field Depends)"

check_package tessarine-ocr ocr libexec/tessarine/tessarine-ocr
for package in libtesseract5 liblept5 tesseract-ocr-eng; do
  grep -qx "$package" "$work/tessarine-ocr.depends" || fail "tessarine-ocr: Depends lacks $package: $(field Depends)"
done

check_package tessarine window bin/tessarine
expect_field Recommends "ca-certificates, tessarine-ocr (= $VERSION)"
for package in libqt6widgets6 libqt6gui6 libqt6core6; do
  grep -qx "$package" "$work/tessarine.depends" || fail "tessarine: Depends lacks $package: $(field Depends)"
done
field Depends | tr ',' '\n' | sed 's/^ *//' | grep -qx "tessarine-cli (= $VERSION)" ||
  fail "tessarine does not depend on tessarine-cli at its version: $(field Depends)"
field Depends | tr ',' '\n' | sed 's/^ *//' | grep -qx "tessarine-pdf (= $VERSION)" ||
  fail "tessarine does not depend on tessarine-pdf at its version: $(field Depends)"

# The command line out of its own package, alone: its data files, and an office document read
# through its read module (a ZIP holding a text).
cli=$work/root-tessarine-cli/usr/bin/tessarine-cli
out=$(printf 'Ann@Example.COM ann@example.com x@host.zzzz\n' | "$cli" text 2>"$work/err")
[ "$out" = "Ann@Example.COM" ] || fail "the packaged tessarine-cli found: $out"
[ ! -s "$work/err" ] || fail "the packaged tessarine-cli complained: $(cat "$work/err")"
mkdir "$work/zip"
printf 'inside Zed@Example.org\n' >"$work/zip/note.txt"
(cd "$work/zip" && python3 -c 'import zipfile; zipfile.ZipFile("notes.zip", "w").write("note.txt")')
out=$("$cli" --read-documents file "$work/zip/notes.zip" 2>"$work/err")
[ "$out" = "Zed@Example.org" ] || fail "the packaged tessarine-cli read in the ZIP: $out"
[ ! -s "$work/err" ] || fail "the packaged tessarine-cli complained: $(cat "$work/err")"

[ "$failures" -eq 0 ]
