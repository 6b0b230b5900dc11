#!/usr/bin/env bash
# The folder benchmark: `tessarine-cli folder` against ripgrep over the same tree, and the
# window's folder scan against `tessarine-cli folder`, on a generated tree of 20,005 files and on
# /usr/share/doc. See bench/FOLDER.md for what is measured and how to read it.
#
#   bench/folder-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 5), BENCH_DOC_DIR (the real tree,
# default /usr/share/doc), FOLDER_BENCH_BUILD (build folder, default build-folder-bench).
# Results: bench/out/folder/results.md, and hyperfine's exports beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${FOLDER_BENCH_BUILD:-build-folder-bench}
out=bench/out/folder
runs=${BENCH_RUNS:-5}
doc_dir=${BENCH_DOC_DIR:-/usr/share/doc}
# The loose candidate pattern that the engine's scanner implements.
pattern='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'

say() { printf '== %s\n' "$*" >&2; }

# ---- tools and build ---------------------------------------------------------------------------

for tool in hyperfine rg /usr/bin/time cmake ninja; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S bench/folder -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
say "building tessarine-cli, the tree generator and the window driver in $build"
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data make-folder-tree \
  folder-window-bench >&2
bin=$build/bin
cli=$bin/tessarine-cli
window=$bin/folder-window-bench
mkdir -p "$out"

# ---- the generated tree (cached) ---------------------------------------------------------------

tree=$out/tree
generator_sum=$(cat bench/folder/make_folder_tree.cpp bench/SyntheticCorpus.h \
  bench/SyntheticCorpus.cpp bench/SplitMix.h | sha256sum | cut -c1-64)
if [ -d "$tree" ] && [ "$(cat "$out/tree.stamp" 2> /dev/null)" = "$generator_sum" ]; then
  say "tree: up to date ($tree)"
else
  say "tree: generating $tree"
  rm -rf "$tree" "$out/tree.stamp"
  "$bin/make-folder-tree" "$tree" >&2
  echo "$generator_sum" > "$out/tree.stamp"
fi

# ---- measurements ------------------------------------------------------------------------------

# The window keeps its options in a settings file; give it a fresh one, never the user's.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
window_env="env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config"

tree_bytes() { find "$1" -type f -printf '%s\n' 2> /dev/null | awk '{ s += $1 } END { print s + 0 }'; }
tree_files() { find "$1" -type f 2> /dev/null | wc -l; }
peak_rss_mb() {  # command... : the peak resident set of one run, in MB
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}
csv_field() {  # file command field : one value of hyperfine's CSV export
  awk -F, -v name="$2" -v field="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == name { print $col[field] }' "$1"
}

rows=()
targets=()
measure() {  # name dir
  local name=$1 dir=$2
  local bytes files
  bytes=$(tree_bytes "$dir")
  files=$(tree_files "$dir")
  say "$name: $files files, $bytes bytes; warming the page cache"
  find "$dir" -type f -print0 2> /dev/null | xargs -0 cat > /dev/null 2>&1 || true

  say "$name: hyperfine, $runs runs each"
  rm -f "$out/$name.window.log"
  hyperfine --warmup 1 --runs "$runs" --style basic \
    --export-csv "$out/hyperfine-$name.csv" --export-json "$out/hyperfine-$name.json" \
    -n tessarine-cli "$cli folder '$dir' > '$out/$name.cli.txt'" \
    -n ripgrep "rg -uuu -a -o -e '$pattern' '$dir' > '$out/$name.rg.txt' || true" \
    -n window "$window_env '$window' '$dir' >> '$out/$name.window.log'" >&2
  # The box's lines, for the comparison with tessarine-cli, from a run of its own: writing them
  # out is not part of the scan.
  $window_env "$window" "$dir" "$out/$name.window.txt" > /dev/null

  local cli_rss rg_rss window_rss
  cli_rss=$(peak_rss_mb "$cli" folder "$dir")
  rg_rss=$(peak_rss_mb rg -uuu -a -o -e "$pattern" "$dir")
  window_rss=$(peak_rss_mb $window_env "$window" "$dir")

  local found candidates same inside
  found=$(wc -l < "$out/$name.cli.txt")
  candidates=$(wc -l < "$out/$name.rg.txt")
  if cmp -s "$out/$name.cli.txt" "$out/$name.window.txt"; then same="the same lines"; else
    same="DIFFERENT lines (see $out/$name.cli.txt and $out/$name.window.txt)"; fi
  # The driver's own figure, from the click on Scan until Scan is enabled again; the first line
  # is the warm-up run's.
  inside=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$out/$name.window.log" |
    awk 'NR > 1 { s += $1; n++ } END { printf "%.3f", n ? s / n : 0 }')

  local cli_mean rg_mean window_mean
  cli_mean=$(csv_field "$out/hyperfine-$name.csv" tessarine-cli mean)
  rg_mean=$(csv_field "$out/hyperfine-$name.csv" ripgrep mean)
  window_mean=$(csv_field "$out/hyperfine-$name.csv" window mean)
  row() {  # tool mean rss found
    local sd
    sd=$(csv_field "$out/hyperfine-$name.csv" "$1" stddev)
    awk -v n="$name" -v t="$1" -v m="$2" -v sd="$sd" -v b="$bytes" -v r="$3" -v f="$4" \
      -v rg="$rg_mean" -v cli="$cli_mean" 'BEGIN {
        time = sprintf("%.3f", m); if (sd != "") time = time sprintf(" ± %.3f", sd)
        printf "| %s | %.1f | %s | %s | %.1f | %.2fx | %.2fx | %s | %s |\n",
          n, b / 1e6, t, time, b / 1e6 / m, rg / m, m / cli, r, f }'
  }
  rows+=("$(row tessarine-cli "$cli_mean" "$cli_rss" "$found addresses")")
  rows+=("$(row ripgrep "$rg_mean" "$rg_rss" "$candidates candidates")")
  rows+=("$(row window "$window_mean" "$window_rss" "$same as tessarine-cli")")
  rows+=("$(row "window, Scan click to end" "$inside" - "the driver's own clock, mean of the timed runs")")
  targets+=("$(awk -v n="$name" -v rg="$rg_mean" -v cli="$cli_mean" 'BEGIN {
    r = rg / cli; printf "- %s: tessarine-cli throughput ÷ ripgrep = %.2fx (target ≥ 1.0x): %s\n",
      n, r, (r >= 1.0 ? "met" : "MISSED") }')")
  targets+=("$(awk -v n="$name" -v w="$window_mean" -v i="$inside" -v cli="$cli_mean" 'BEGIN {
    r = w / cli; q = i / cli
    printf "- %s: window ÷ tessarine-cli = %.2fx whole process, %.2fx from the Scan click (target ≤ 1.3x): %s\n",
      n, r, q, (q <= 1.3 ? "met" : "MISSED") }')")
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
measure generated-tree "$tree"
measure usr-share-doc "$doc_dir"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

commit=$(git rev-parse --short HEAD 2> /dev/null || echo "not a git checkout")
{
  echo "# Folder benchmark results"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; build: $build (Release)"
  echo "- machine: $(nproc) cores; load average before $load_before, after $load_after"
  echo "- tools: $(hyperfine --version), $(rg --version | sed -n 1p)"
  echo "- times: mean ± standard deviation of $runs runs after one warm-up (hyperfine), whole"
  echo "  process, warm page cache; MB = 10^6 bytes of file content"
  echo
  echo "| tree | size (MB) | tool | time (s) | MB/s | ripgrep's time ÷ this | this ÷ tessarine-cli | peak RSS (MB) | found |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "## Targets"
  echo
  printf '%s\n' "${targets[@]}"
} > "$out/results.md"
cat "$out/results.md"
