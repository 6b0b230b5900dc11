#!/usr/bin/env bash
# Regenerates data/GTLD.db and data/CTLD.db from Debian's publicsuffix package: the top-level
# domains of the list's ICANN section (the last label of every rule there), two-letter ones in
# CTLD.db, the others in GTLD.db. Endings that can never pass the address syntax (anything but
# two or more ASCII letters, such as internationalised or punycode names) are left out.
# Each entry is regular-expression text with an inline caseless option, so that an address's
# ending is accepted in any letter case.
#
# Usage: tools/make-tld-lists.sh [PUBLIC_SUFFIX_LIST] [OUTPUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-/usr/share/publicsuffix/public_suffix_list.dat}
out=${2:-$here/data}

if [ ! -r "$list" ]; then
  echo "make-tld-lists: $list not found; install the publicsuffix package" >&2
  exit 1
fi

tlds=$(sed -n '/===BEGIN ICANN DOMAINS===/,/===END ICANN DOMAINS===/p' "$list" \
  | sed -e 's,//.*,,' -e 's/[[:space:]]//g' \
  | grep -v '^$' \
  | awk -F. '{print tolower($NF)}' \
  | LC_ALL=C grep -E '^[a-z]{2,}$' \
  | LC_ALL=C sort -u)

printf '%s\n' "$tlds" | LC_ALL=C grep -E '^[a-z]{2}$' | sed 's/^/(?i)/' > "$out/CTLD.db"
printf '%s\n' "$tlds" | LC_ALL=C grep -E '^[a-z]{3,}$' | sed 's/^/(?i)/' > "$out/GTLD.db"
echo "make-tld-lists: $(wc -l < "$out/GTLD.db") generic, $(wc -l < "$out/CTLD.db") country-code" >&2
