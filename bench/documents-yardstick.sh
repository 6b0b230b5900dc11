#!/usr/bin/env bash
# What a user would otherwise combine to find addresses in a folder of documents: pdftotext for
# PDFs, unzip -p for office files, EPUB books and zip archives, zcat for compressed files, and
# ripgrep over what comes out of them (and over every other file as it is). Prints the
# candidates that ripgrep finds, one per line. Used by bench/documents-bench.sh only.
#
#   bench/documents-yardstick.sh DIR
set -uo pipefail
export LC_ALL=C
dir=$1
pattern='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'

find "$dir" -type f -print0 | sort -z | while IFS= read -r -d '' file; do
  case "$file" in
    *.pdf) pdftotext -q "$file" - ;;
    *.docx | *.xlsx | *.pptx | *.odt | *.ods | *.odp | *.epub | *.zip) unzip -p -qq "$file" ;;
    *.gz | *.tgz) zcat -- "$file" ;;
    *) cat -- "$file" ;;
  esac
done 2> /dev/null | rg -o -a -e "$pattern" || true
