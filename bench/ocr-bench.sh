#!/usr/bin/env bash
# The OCR benchmark: `tessarine-cli --ocr folder` against `tesseract IMG stdout | rg` (tesseract's
# own program, a yardstick on the bench machine only, run on every core through xargs -P; a PDF
# drawn first by `pdftoppm -r 300 -gray`) on a folder of generated pictures and image-only PDF
# pages (bench/make_pictures.cpp). Checks that every address the
# yardstick finds is found by ours, and reports wall time, processor time (of the whole tree of
# processes) and the peak resident memory of the largest process for each.
#
#   bench/ocr-bench.sh
#
# Environment: OCR_BENCH_PICTURES (pictures, default 200), OCR_BENCH_PDFS (image-only PDF pages,
# default 50), OCR_BENCH_BUILD (a configured build
# folder with tessarine-cli, tessarine-ocr and make-pictures, default build). Results:
# bench/out/ocr/results.md.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${OCR_BENCH_BUILD:-build}
out=bench/out/ocr
pictures=${OCR_BENCH_PICTURES:-200}
pdfs=${OCR_BENCH_PDFS:-50}
email='[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'

say() { printf '== %s\n' "$*" >&2; }

for tool in tesseract pdftoppm rg /usr/bin/time cmake; do
  command -v "$tool" > /dev/null || { bash scripts/install-deps.sh; break; }
done
say "building tessarine-cli, tessarine-ocr and make-pictures in $build"
cmake --build "$build" -j 2 --target tessarine-cli tessarine-ocr tessarine-pdf-text tessarine-read \
  make-pictures >&2

rm -rf "$out"
mkdir -p "$out/pictures"
say "drawing $pictures pictures and $pdfs image-only PDF pages"
"$build/bin/make-pictures" --count "$pictures" --pdfs "$pdfs" "$out/pictures"

# NAME COMMAND...: runs it once under /usr/bin/time, its output into $out/NAME.txt.
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$out/$name.time" "$@" > "$out/$name.out"
  read -r wall user system peak < "$out/$name.time"
  printf '| %s | %s | %.2f | %s |\n' "$name" "$wall" "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" \
    "$((peak / 1024))" >> "$out/table.md"
}

cores=$(nproc)
: > "$out/table.md"
say "ours: tessarine-cli --ocr folder (default threads)"
measure ours "$build/bin/tessarine-cli" --ocr folder "$out/pictures"
say "yardstick: tesseract IMG stdout | rg, $cores at once"
measure yardstick sh -c "find '$out/pictures' -type f -print0 | LC_ALL=C sort -z |
  xargs -0 -P $cores -I{} sh -c 'case \"{}\" in
    *.pdf) pdftoppm -r 300 -gray -png \"{}\" | tesseract - stdout 2>/dev/null ;;
    *) tesseract \"{}\" stdout 2>/dev/null ;;
  esac' | rg -o '$email'"

LC_ALL=C sort -fu "$out/ours.out" > "$out/ours.sorted"
LC_ALL=C sort -fu "$out/yardstick.out" > "$out/yardstick.sorted"
missed=$(comm -23 <(tr 'A-Z' 'a-z' < "$out/yardstick.sorted" | sort -u) \
  <(tr 'A-Z' 'a-z' < "$out/ours.sorted" | sort -u) | wc -l)

{
  echo "# OCR benchmark: $pictures pictures, $pdfs image-only PDF pages, $cores cores, $(date -u +%F)"
  echo
  echo "| run | wall s | CPU s | peak MiB (largest process) |"
  echo "|---|---|---|---|"
  cat "$out/table.md"
  echo
  echo "Addresses: ours $(wc -l < "$out/ours.sorted"), yardstick $(wc -l < "$out/yardstick.sorted"),"
  echo "found by the yardstick and not by ours: $missed."
} > "$out/results.md"
cat "$out/results.md"
[ "$missed" -eq 0 ]
