#!/usr/bin/env bash
# Outlook data files (.pst): `tessarine-cli --read-documents` on generated files of many items
# (bench/make_pst.cpp, the tests' own writer), as one file whose items double and as a folder
# whose files double; time, CPU and peak memory of each, a check that every address placed is
# found, and, when pffexport (Debian pff-tools) is installed, the chain a user would otherwise
# run beside it: pffexport, then ripgrep over what it wrote. See bench/PST.md.
#
#   bench/pst-bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured as a Release build when it is not configured
# yet. Environment: BENCH_ITEMS (items of the smallest file, default 2500), BENCH_STEPS (how many
# times it doubles, default 3). Results: bench/out/pst/results.md.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
out=bench/out/pst
items=${BENCH_ITEMS:-2500}
steps=${BENCH_STEPS:-3}
say() { printf '== %s\n' "$*" >&2; }

for tool in cmake rg /usr/bin/time; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data make-pst >&2
cli=$build/bin/tessarine-cli
rm -rf "$out"
mkdir -p "$out"

# One run of a command: wall seconds, CPU seconds and peak resident KiB, as "wall cpu kib".
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$out/time" "$@" > "$out/stdout" 2> /dev/null
  awk '{ printf "%s %.2f %s", $1, $2 + $3, $4 }' "$out/time"
}
yardstick() {  # the same figures for pffexport then ripgrep, on one file or a folder
  rm -rf "$out/export"
  mkdir -p "$out/export"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$out/time-export" \
    sh -c 'for f in "$@"; do pffexport -q -t "$0/$(basename "$f")" "$f" > /dev/null; done' \
    "$out/export" "$@" > /dev/null 2>&1 || true
  /usr/bin/time -f '%U %S %M' -o "$out/time-rg" \
    rg -o -i -a --no-filename '[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}' "$out/export" \
    > "$out/stdout" 2> /dev/null || true
  end=$(date +%s.%N)
  awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" 'NR == 1 { c = $1 + $2; m = $3 } NR == 2 {
    c += $1 + $2; if ($3 > m) m = $3 } END { printf "%.2f %.2f %s", wall, c, m }' \
    "$out/time-export" "$out/time-rg"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "| corpus | items | size (MB) | reading | time (s) | CPU (s) | peak (MB) | addresses found |"
  echo "|---|---|---|---|---|---|---|---|"
} > "$out/table"
row() {  # corpus items bytes reading "wall cpu kib" found
  read -r wall cpu kib <<< "$5"
  awk -v c="$1" -v n="$2" -v b="$3" -v r="$4" -v w="$wall" -v u="$cpu" -v k="$kib" -v f="$6" \
    'BEGIN { printf "| %s | %s | %.1f | %s | %s | %s | %.0f | %s |\n", c, n, b / 1e6, r, w, u,
             k / 1024, f }' >> "$out/table"
}

# One file whose items double; then a folder of copies of the smallest file, doubling.
n=$items
for ((step = 0; step <= steps; ++step)); do
  "$build/bin/make-pst" "$out/$n.pst" "$out/$n.expected" "$n"
  figures=$(measure "$cli" --read-documents file "$out/$n.pst")
  tr 'A-Z' 'a-z' < "$out/stdout" | sort -u > "$out/found"
  sort -u "$out/$n.expected" -o "$out/$n.expected"
  missing=$(comm -23 "$out/$n.expected" "$out/found" | wc -l)
  [ "$missing" -eq 0 ] || { say "$missing addresses of $n.pst not found"; exit 1; }
  size=$(stat -c %s "$out/$n.pst")
  row "one file" "$n" "$size" "tessarine-cli --read-documents" "$figures" "$(wc -l < "$out/found")"
  if command -v pffexport > /dev/null; then
    figures=$(yardstick "$out/$n.pst")
    row "one file" "$n" "$size" "pffexport, then rg" "$figures" "$(sort -u "$out/stdout" | wc -l)"
  fi
  n=$((n * 2))
done
copies=1
for ((step = 0; step <= steps; ++step)); do
  mkdir -p "$out/folder-$copies"
  for ((i = 0; i < copies; ++i)); do cp "$out/$items.pst" "$out/folder-$copies/$i.pst"; done
  size=$(du -sb "$out/folder-$copies" | cut -f1)
  figures=$(measure "$cli" --read-documents folder "$out/folder-$copies")
  row "folder of $copies" "$((items * copies))" "$size" "tessarine-cli --read-documents" \
    "$figures" "$(wc -l < "$out/stdout")"
  if command -v pffexport > /dev/null; then
    figures=$(yardstick "$out/folder-$copies"/*.pst)
    row "folder of $copies" "$((items * copies))" "$size" "pffexport, then rg" "$figures" \
      "$(sort -u "$out/stdout" | wc -l)"
  fi
  copies=$((copies * 2))
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "# Outlook data files"
  echo
  echo "- $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, one run each"
  echo "- load average before: $load_before; after: $load_after"
  echo "- every address placed in each file found with --read-documents"
  echo
  cat "$out/table"
} > "$out/results.md"
cat "$out/results.md"
