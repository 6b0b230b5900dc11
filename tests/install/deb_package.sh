#!/usr/bin/env bash
# CPack makes the .deb in a temporary folder: its control fields, a Depends that covers the
# package of every library the programs (and their page process) link (as dpkg-shlibdeps finds them), exactly the files of
# an install under /usr, stripped programs; and tessarine-cli taken out of it runs and finds its
# data files in usr/share/tessarine.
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
deb=$work/out/tessarine_${VERSION}_$arch.deb
[ -f "$deb" ] || { echo "FAIL: no $deb: $(ls "$work/out")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { # NAME VALUE
  [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', expected '$2'"
}
expect_field Package tessarine
expect_field Version "$VERSION"
expect_field Architecture "$arch"
expect_field Section utils
expect_field Priority optional
expect_field Homepage "https://$WEB_HOST/products/tessarine/"
expect_field Recommends ca-certificates
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == "find the e-mail addresses"* ]] || fail "Description: $(field Description)"
[ "$(field Description | awk 'length > 80' | wc -l)" -eq 0 ] || fail "Description has long lines"

# Depends as a list of package names, versions dropped.
depends=$(field Depends | tr ',' '\n' | sed 's/([^)]*)//; s/ //g' | LC_ALL=C sort -u)
has_dependency() { grep -qx "$1" <<<"$depends"; }
for package in libqt6widgets6 libqt6gui6 libqt6core6 libpcre2-8-0 libstdc++6 libc6 libcurl4; do
  has_dependency "$package" || fail "Depends lacks $package: $(field Depends)"
done

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for program in bin/tessarine bin/tessarine-cli libexec/tessarine/tessarine-pdf-text; do
  binary=$work/root/usr/$program
  # The package of each library the program links directly must be in Depends.
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v s="$soname" '!found && $1 == s && /x86-64|x86_64|64bit/ { print $NF; found = 1 }')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v s="$soname" '!found && $1 == s { print $NF; found = 1 }')
    owner=
    for candidate in "$(realpath "$path")" "$path"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) || true
      [ -n "$owner" ] && break
    done
    has_dependency "$owner" || fail "$program links $soname of $owner, which Depends lacks"
  done
  ! readelf -S "$binary" | grep -q '\.debug_info' || fail "$program is not stripped"
done

# Exactly the files of an install, under /usr, owned by root.
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort >"$work/files"
diff -u "$here/expected-files.txt" "$work/files" || fail "the package's files differ from the list"
! awk '$2 != "root/root"' "$work/contents" | grep -q . || fail "files not owned by root"

out=$(printf 'Ann@Example.COM ann@example.com x@host.zzzz\n' |
  "$work/root/usr/bin/tessarine-cli" text 2>"$work/err")
[ "$out" = "Ann@Example.COM" ] || fail "the packaged tessarine-cli found: $out"
[ ! -s "$work/err" ] || fail "the packaged tessarine-cli complained: $(cat "$work/err")"

[ "$failures" -eq 0 ]
