#!/usr/bin/env bash
# The Dask path's cost on this machine: tessarine-dask on a local cluster of one and of two
# workers against tessarine-cli alone, over a tree of about 1.1 GB (the folder benchmark's tree
# twice; the second copy is hard links, so the disk holds it once), the outputs compared byte for
# byte; then the costs per part (listing, each part, the merge) that bench/dask-model.py turns
# into a model of 1 TB on 8, 64 and 512 workers. See bench/DASK.md.
#
#   bench/dask-bench.sh [BUILD]     (default: build; its tessarine-cli and tessarine-dask)
#
# Environment: BENCH_RUNS (timed runs per command, default 3). Results: bench/out/dask/results.md
# and hyperfine's and tessarine-dask's JSON beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build}
out=bench/out/dask
runs=${BENCH_RUNS:-3}
cli=$build/bin/tessarine-cli
dask=$build/bin/tessarine-dask
tree=$out/tree
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine /usr/bin/python3; do
  command -v "$tool" > /dev/null || bash scripts/install-deps.sh
done
[ -x "$cli" ] && [ -x "$dask" ] || { echo "no tessarine-cli or tessarine-dask in $build/bin" >&2; exit 1; }
mkdir -p "$out"

if [ ! -f "$out/tree.done" ]; then
  say "generating the tree (the folder benchmark's, twice)"
  g++ -O2 -std=c++20 -I. bench/folder/make_folder_tree.cpp bench/SyntheticCorpus.cpp \
    -o "$out/make-folder-tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  "$out/make-folder-tree" "$tree/one"
  cp -al "$tree/one" "$tree/two"
  touch "$out/tree.done"
fi
bytes=$(du -sbl "$tree" | cut -f1)
files=$(find "$tree" -type f | wc -l)
say "tree: $files files, $bytes bytes"
cat "$tree"/one/* > /dev/null 2>&1 || true  # warm the page cache for every command alike

# One core per process: tessarine-cli alone on both cores, each Dask worker one core.
one="$cli --format csv -o $out/one.csv folder $tree"
local1="$dask --local 1 --format csv -o $out/local1.csv folder $tree"
local2="$dask --local 2 -j 1 --format csv -o $out/local2.csv folder $tree"
hyperfine --runs "$runs" --warmup 1 --export-json "$out/hyperfine.json" \
  --export-markdown "$out/hyperfine.md" -n "tessarine-cli -j 2" "$one" \
  -n "tessarine-dask --local 1" "$local1" -n "tessarine-dask --local 2 -j 1" "$local2"
cmp "$out/one.csv" "$out/local1.csv"
cmp "$out/one.csv" "$out/local2.csv"

say "costs per part"
$dask --local 1 --timings "$out/timings-local1.json" --format csv -o "$out/local1.csv" folder "$tree"
$dask --local 2 -j 1 --timings "$out/timings-local2.json" --format csv -o "$out/local2.csv" \
  folder "$tree"
/usr/bin/time -f '%e s %M KiB' -o "$out/list.time" "$cli" list folder "$tree" > "$out/list.bin"

{
  echo "# tessarine-dask against tessarine-cli"
  echo
  echo "$(date -u +%F) on $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "tree: $files files, $bytes bytes; outputs identical"
  echo
  cat "$out/hyperfine.md"
  echo
  echo "listing alone: $(cat "$out/list.time")"
  echo
  /usr/bin/python3 bench/dask-model.py "$out/timings-local1.json" "$out/timings-local2.json"
} > "$out/results.md"
cat "$out/results.md"
