#!/usr/bin/env bash
# The Tessarine benchmark: tessarine-cli against ripgrep (candidates only) and `cat` (the floor)
# on a synthetic and a real corpus, plus the literal reference algorithm on a slice of each.
#
#   bench/run.sh [BUILD_DIR]        (default BUILD_DIR: build-bench, configured as Release)
#
# Environment: BENCH_RUNS (timed runs per command, default 5), BENCH_SLICE_BYTES (reference
# slice, default 2000000), BENCH_DOC_DIR (real corpus source, default /usr/share/doc).
# Results: bench/out/results.md, plus hyperfine's JSON and CSV exports in bench/out/.
# See bench/README.md for what each figure means.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
out=bench/out
runs=${BENCH_RUNS:-5}
slice_bytes=${BENCH_SLICE_BYTES:-2000000}
doc_dir=${BENCH_DOC_DIR:-/usr/share/doc}
synthetic_size=262144000
# The loose candidate pattern that the engine's scanner implements.
pattern='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'

say() { printf '== %s\n' "$*" >&2; }

# ---- tools and build ---------------------------------------------------------------------------

bash scripts/install-deps.sh

# The default folder is (re)configured as a Release build without the tests, which the
# benchmark does not need; a folder given on the command line is used as it is configured.
if [ "$#" -eq 0 ] || [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$build_type" != Release ]; then
  say "warning: $build is a '$build_type' build; the figures are meant for Release"
fi
targets=(tessarine-cli tessarine_data make-corpus reference-bench)
if grep -q '^benchmark_DIR:PATH=/' "$build/CMakeCache.txt"; then
  targets+=(extract-kernel-bench)
fi
say "building ${targets[*]} in $build"
cmake --build "$build" -j 2 --target "${targets[@]}" >&2
bin=$build/bin
cli=$bin/tessarine-cli

mkdir -p "$out"

# ---- corpora (cached) --------------------------------------------------------------------------

file_size() { stat -c %s "$1"; }
sha256() { sha256sum < "$1" | cut -c1-64; }

synthetic=$out/synthetic.txt
expected_sum=$(cut -c1-64 bench/synthetic.sha256)
if [ -f "$synthetic" ] && [ "$(file_size "$synthetic")" = "$synthetic_size" ] &&
   [ "$(sha256 "$synthetic")" = "$expected_sum" ]; then
  say "synthetic corpus: up to date ($synthetic)"
else
  say "synthetic corpus: generating $synthetic_size bytes"
  "$bin/make-corpus" --size "$synthetic_size" "$synthetic"
  actual_sum=$(sha256 "$synthetic")
  if [ "$actual_sum" != "$expected_sum" ]; then
    say "warning: synthetic corpus sha256 $actual_sum differs from bench/synthetic.sha256" \
        "(generator changed? then record the new sum there)"
  fi
fi

real=$out/usr-share-doc.txt
manifest=$(find "$doc_dir" -type f -printf '%p\t%s\t%T@\n' | sort | sha256sum | cut -c1-64)
if [ -f "$real" ] && [ -f "$real.stamp" ] &&
   [ "$(cat "$real.stamp")" = "$manifest $(file_size "$real")" ]; then
  say "real corpus: up to date ($real)"
else
  say "real corpus: concatenating the text files under $doc_dir"
  # Batched so that the thousands of small files cost few processes: decompress each compressed
  # file into a scratch copy, then test and concatenate the whole list with xargs, which keeps
  # the sorted order.
  scratch=$out/.doc-scratch
  rm -rf "$scratch"
  mkdir -p "$scratch/d"
  trap 'rm -rf "$scratch"' EXIT
  find "$doc_dir" -type f -print0 | sort -z > "$scratch/all"
  : > "$scratch/sources"
  i=0
  while IFS= read -r -d '' f; do
    case "$f" in
      *.gz | *.bz2 | *.xz)
        i=$((i + 1))
        copy=$scratch/d/$i
        case "$f" in
          *.gz) gzip -dc -- "$f" ;;
          *.bz2) bzip2 -dc -- "$f" ;;
          *.xz) xz -dc -- "$f" ;;
        esac > "$copy" 2>/dev/null || { rm -f "$copy"; continue; }
        printf '%s\0' "$copy" >> "$scratch/sources"
        ;;
      *) printf '%s\0' "$f" >> "$scratch/sources" ;;
    esac
  done < "$scratch/all"
  # Text only: grep -I keeps the files that do not look binary (and have a non-empty line);
  # a NUL anywhere also disqualifies a file (grep -I may stop reading before it, and a NUL
  # would end the text for the scanner).
  xargs -0 -r grep -lIZ -e . -- < "$scratch/sources" > "$scratch/text" || true
  xargs -0 -r grep -LZ -aP -e '\x00' -- < "$scratch/text" > "$scratch/kept" || true
  # One line feed after each file, so that no two files join into one line.
  printf '\n' > "$scratch/newline"
  while IFS= read -r -d '' f; do
    printf '%s\0%s\0' "$f" "$scratch/newline"
  done < "$scratch/kept" > "$scratch/arguments"
  xargs -0 -r cat -- < "$scratch/arguments" > "$real.partial"
  kept=$(tr -cd '\0' < "$scratch/kept" | wc -c)
  skipped=$(( $(tr -cd '\0' < "$scratch/all" | wc -c) - kept ))
  rm -rf "$scratch"
  mv "$real.partial" "$real"
  echo "$manifest $(file_size "$real")" > "$real.stamp"
  echo "$kept $skipped" > "$real.files"
  say "real corpus: $kept text files kept, $skipped others skipped"
fi

# ---- measurements ------------------------------------------------------------------------------

rows=$out/rows.tsv
: > "$rows"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

peak_rss_kb() {  # command... ; stdout of the command goes to /dev/null
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}

# One row of the table, tab-separated: corpus, bytes, tool, mean s, stddev s, CPU s (user +
# system), peak RSS KiB, what was found. Times come from hyperfine's CSV export (command, mean,
# stddev, median, user, system, min, max).
timed_row() {  # corpus bytes tool csv rss found
  awk -F, -v OFS='\t' -v corpus="$1" -v bytes="$2" -v tool="$3" -v rss="$5" -v found="$6" \
    '$1 == tool { print corpus, bytes, tool, $2, $3, $5 + $6, rss, found }' "$4"
}

measure() {  # name corpus
  local name=$1 corpus=$2
  local size
  size=$(file_size "$corpus")
  say "$name: hyperfine ($runs runs after 1 warm-up)"
  hyperfine --warmup 1 --runs "$runs" -N --style basic \
    --export-json "$out/hyperfine-$name.json" --export-csv "$out/hyperfine-$name.csv" \
    -n tessarine-cli "$cli file $corpus" \
    -n ripgrep "rg -o -a -e '$pattern' $corpus" \
    -n cat "cat $corpus" >&2

  say "$name: peak memory and counts"
  local rss_cli rss_rg rss_cat found candidates
  rss_cli=$(peak_rss_kb "$cli" file "$corpus")
  rss_rg=$(peak_rss_kb rg -o -a -e "$pattern" "$corpus")
  rss_cat=$(peak_rss_kb cat "$corpus")
  "$cli" file "$corpus" > "$out/$name.addresses.txt"
  found=$(wc -l < "$out/$name.addresses.txt")
  candidates=$(rg -o -a -e "$pattern" "$corpus" | wc -l)

  say "$name: reference on a ${slice_bytes}-byte slice"
  local slice=$out/$name.slice.txt
  "$bin/reference-bench" --bytes "$slice_bytes" --slice-out "$slice" \
    --addresses-out "$out/$name.slice.reference.txt" "$corpus" > "$out/$name.reference.txt"
  "$cli" file "$slice" > "$out/$name.slice.tessarine.txt"
  local agree=identical
  cmp -s "$out/$name.slice.reference.txt" "$out/$name.slice.tessarine.txt" || agree=DIFFERENT
  local ref_bytes ref_seconds ref_found
  ref_bytes=$(sed -n 's/^bytes=//p' "$out/$name.reference.txt")
  ref_seconds=$(sed -n 's/^seconds=//p' "$out/$name.reference.txt")
  ref_found=$(sed -n 's/^addresses=//p' "$out/$name.reference.txt")

  local csv=$out/hyperfine-$name.csv
  {
    timed_row "$name" "$size" tessarine-cli "$csv" "$rss_cli" "$found addresses"
    timed_row "$name" "$size" ripgrep "$csv" "$rss_rg" "$candidates candidates"
    timed_row "$name" "$size" cat "$csv" "$rss_cat" "-"
    printf '%s\t%s\t%s\t%s\t\t%s\t\t%s\n' "$name" "$ref_bytes" reference "$ref_seconds" \
      "$ref_seconds" "$ref_found addresses in the slice; tessarine-cli on it: $agree"
  } >> "$rows"
}

measure synthetic "$synthetic"
measure usr-share-doc "$real"

kernel=""
if [ -x "$bin/extract-kernel-bench" ]; then
  say "kernel: ExtractEmails on 16 MiB in memory (Google Benchmark)"
  "$bin/extract-kernel-bench" --benchmark_min_time=1 > "$out/kernel.txt" 2>&1
  kernel=$out/kernel.txt
fi

# ---- table -------------------------------------------------------------------------------------

# Per corpus: MB/s of each row, divided by ripgrep's and by the reference's.
table=$(awk -F'\t' '
  function mb(b) { return b / 1e6 }
  # Three significant figures or more, whatever the magnitude.
  function num(x) { return (x >= 100) ? sprintf("%.0f", x) : (x >= 10) ? sprintf("%.1f", x) : (x >= 1) ? sprintf("%.2f", x) : sprintf("%.3g", x) }
  {
    n++; corpus[n] = $1; size[n] = $2; tool[n] = $3; mean[n] = $4; sd[n] = $5; cpu[n] = $6
    rss[n] = $7; found[n] = $8; rate[n] = mb($2) / $4
    if ($3 == "ripgrep") rg[$1] = rate[n]
    if ($3 == "reference") ref[$1] = rate[n]
  }
  END {
    print "| corpus | size (MB) | tool | time (s) | CPU (s) | MB/s | ÷ ripgrep | ÷ reference | peak RSS (MB) | RSS ÷ size | found |"
    print "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"
    for (i = 1; i <= n; i++) {
      c = corpus[i]
      t = (sd[i] == "") ? sprintf("%.3f", mean[i]) : sprintf("%.3f ± %.3f", mean[i], sd[i])
      r = (rss[i] == "") ? "-" : sprintf("%.1f", rss[i] * 1024 / 1e6)
      rr = (rss[i] == "") ? "-" : sprintf("%.2f", rss[i] * 1024 / size[i])
      label = (tool[i] == "reference") ? "reference (slice)" : tool[i]
      printf "| %s | %.1f | %s | %s | %.3f | %s | %sx | %sx | %s | %s | %s |\n", c, mb(size[i]), label, t, cpu[i], num(rate[i]), num(rate[i] / rg[c]), num(rate[i] / ref[c]), r, rr, found[i]
    }
  }' "$rows")

targets=$(awk -F'\t' '
  { rate = ($2 / 1e6) / $4; cpurate = ($2 / 1e6) / $6
    if ($3 == "tessarine-cli") { cli[$1] = rate; clicpu[$1] = cpurate; rss[$1] = $7 * 1024 / $2; order[++n] = $1 }
    if ($3 == "ripgrep") { rg[$1] = rate; rgcpu[$1] = cpurate }
    if ($3 == "reference") ref[$1] = rate }
  END {
    for (i = 1; i <= n; i++) {
      c = order[i]; x = cli[c] / rg[c]
      printf "- %s: tessarine-cli throughput ÷ ripgrep = %.2fx (target ≥ 1.5x): %s (by CPU time: %.2fx)\n", c, x, (x >= 1.5 ? "met" : "MISSED"), clicpu[c] / rgcpu[c]
    }
    for (i = 1; i <= n; i++) {
      c = order[i]; x = cli[c] / ref[c]
      printf "- %s: tessarine-cli throughput ÷ reference = %.0fx (target ≥ 1000x): %s (by CPU time: %.0fx)\n", c, x, (x >= 1000 ? "met" : "MISSED"), clicpu[c] / ref[c]
    }
    x = rss["synthetic"]
    printf "- synthetic: tessarine-cli peak RSS ÷ file size = %.2f (target ≤ 1.5): %s\n", x, (x <= 1.5 ? "met" : "MISSED")
  }' "$rows")

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
if git rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(git rev-parse --short HEAD)
  git diff --quiet HEAD -- engine scan cli || commit="$commit (engine/scan/cli modified)"
else
  commit="not a git checkout"
fi
read -r kept skipped 2>/dev/null < "$real.files" || { kept="?"; skipped="?"; }

{
  echo "# Tessarine benchmark results"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; build: $build ($build_type)"
  echo "- machine: $cpu, $(nproc) cores, $(uname -sr); load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- tools: $(hyperfine --version), $(rg --version | sed -n 1p), $(g++ --version | sed -n 1p)"
  echo "- synthetic: \`$synthetic\`, sha256 $(cut -c1-16 <<< "$expected_sum")…; real: \`$real\`, $kept text files of $doc_dir ($skipped skipped)"
  echo "- times: wall-clock mean ± standard deviation of $runs runs after one warm-up (hyperfine); CPU: mean user + system time; MB = 10^6 bytes"
  echo "- reference: the literal algorithm on the first ${slice_bytes} bytes (cut at a line end) of each corpus, timed once inside the program"
  echo
  echo "$table"
  echo
  echo "## Targets"
  echo
  echo "$targets"
  if [ -n "$kernel" ]; then
    echo
    echo "## ExtractEmails kernel (in memory, 16 MiB of the synthetic text)"
    echo
    echo '```'
    grep -E '^(Benchmark|-|ExtractEmails|MemchrAt)' "$kernel" || cat "$kernel"
    echo '```'
  fi
} > "$out/results.md"

echo
cat "$out/results.md"
