#!/usr/bin/env bash
# The documents benchmark: `tessarine-cli --read-documents folder` against what a user would
# otherwise combine (pdftotext, unzip -p, zcat, each piped into ripgrep), side by side on a
# generated corpus of documents, mail and archives: on its first half and on the whole of it,
# and on each kind of file beside the yardstick made for that kind.
# See bench/DOCUMENTS.md for what is measured and how to read it.
#
#   bench/documents-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 3), DOCUMENTS_BENCH_FILES (files in
# the corpus, default 1200), DOCUMENTS_BENCH_BUILD (build folder, default
# build-documents-bench). Results: bench/out/documents/results.md, hyperfine's exports beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${DOCUMENTS_BENCH_BUILD:-build-documents-bench}
out=bench/out/documents
runs=${BENCH_RUNS:-3}
files=${DOCUMENTS_BENCH_FILES:-1200}

say() { printf '== %s\n' "$*" >&2; }

# ---- tools and build ---------------------------------------------------------------------------

for tool in hyperfine rg /usr/bin/time pdftotext unzip zcat cmake ninja; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S bench/documents -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
say "building tessarine-cli, the corpus generator and the read driver in $build"
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data make-documents-corpus \
  documents-read-driver >&2
bin=$build/bin
cli=$bin/tessarine-cli
mkdir -p "$out"

# ---- the corpus (cached) -----------------------------------------------------------------------

corpus=$out/corpus
generator_sum=$( (cat bench/documents/make_documents_corpus.cpp bench/SplitMix.h; echo "$files") |
  sha256sum | cut -c1-64)
if [ -d "$corpus" ] && [ "$(cat "$out/corpus.stamp" 2> /dev/null)" = "$generator_sum" ]; then
  say "corpus: up to date ($corpus)"
else
  say "corpus: generating $files files in $corpus"
  rm -rf "$corpus" "$out/corpus.stamp"
  "$bin/make-documents-corpus" "$corpus" "$out/expected.txt" "$files" >&2
  echo "$generator_sum" > "$out/corpus.stamp"
fi
expected=$out/expected.txt

# ---- the corpus by kind -------------------------------------------------------------------------

# Each kind of file beside the yardstick made for it: hard links into one tree per kind, so the
# kinds hold the very files of the full corpus. Archives of other files go with the yardstick
# that opens them: .zip with unzip, .tar.gz with zcat.
kind_of() {  # path : the kind's tree, or nothing for files that no yardstick opens
  case "$1" in
    *.pdf) echo pdf ;;
    *.docx | *.xlsx | *.pptx | *.odt | *.ods | *.odp | *.epub | *.zip) echo office ;;
    *.gz | *.tgz) echo gz ;;
    *.eml | *.mbox) echo mail ;;
  esac
}
kinds=$out/kinds
if [ ! -d "$kinds" ] || [ "$(cat "$kinds.stamp" 2> /dev/null)" != "$generator_sum" ]; then
  say "kinds: linking the corpus's files into one tree per kind under $kinds"
  rm -rf "$kinds" "$kinds.stamp"
  (cd "$corpus" && find . -type f) | while IFS= read -r file; do
    kind=$(kind_of "$file")
    [ -n "$kind" ] || continue
    mkdir -p "$kinds/$kind/$(dirname "$file")"
    ln "$corpus/$file" "$kinds/$kind/$file" 2> /dev/null || cp "$corpus/$file" "$kinds/$kind/$file"
  done
  echo "$generator_sum" > "$kinds.stamp"
fi

# ---- measurements ------------------------------------------------------------------------------

tree_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }
tree_files() { find "$1" -type f | wc -l; }
peak_rss_mb() {  # command... : the peak resident set of one run, in MB (for a pipeline of
  # programs: the largest of them)
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}
csv_field() {  # file command field : one value of hyperfine's CSV export
  awk -F, -v name="$2" -v field="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == name { print $col[field] }' "$1"
}
lower_unique() { tr 'A-Z' 'a-z' < "$1" | sort -u; }

cores=$(nproc)
rows=()
checks=()
declare -A cli_rss_of
measure() {  # name dir rss(yes|no)
  local name=$1 dir=$2 with_rss=$3
  local bytes count
  bytes=$(tree_bytes "$dir")
  count=$(tree_files "$dir")
  say "$name: $count files, $bytes bytes; warming the page cache"
  find "$dir" -type f -print0 | xargs -0 cat > /dev/null

  say "$name: hyperfine, $runs runs each"
  hyperfine --warmup 1 --runs "$runs" --style basic \
    --export-csv "$out/hyperfine-$name.csv" --export-json "$out/hyperfine-$name.json" \
    -n "tessarine-cli -j 1" "$cli -j 1 --read-documents folder '$dir' > '$out/$name.cli1.txt'" \
    -n tessarine-cli "$cli --read-documents folder '$dir' > '$out/$name.cli.txt'" \
    -n yardsticks "bash bench/documents-yardstick.sh '$dir' > '$out/$name.yardsticks.txt'" >&2
  cmp -s "$out/$name.cli1.txt" "$out/$name.cli.txt" ||
    checks+=("- $name: tessarine-cli prints OTHER addresses with -j 1 than with the default")

  local cli_rss=- cli1_rss=- yard_rss=-
  if [ "$with_rss" = yes ]; then
    cli1_rss=$(peak_rss_mb "$cli" -j 1 --read-documents folder "$dir")
    cli_rss=$(peak_rss_mb "$cli" --read-documents folder "$dir")
    yard_rss=$(peak_rss_mb bash bench/documents-yardstick.sh "$dir")
    cli_rss_of[$name]=$cli_rss
  fi

  # Which of the corpus's addresses each side finds (the yardsticks also print fragments and
  # run-together text, which are no address of the corpus).
  lower_unique "$out/$name.cli.txt" > "$out/$name.cli.sorted"
  lower_unique "$out/$name.yardsticks.txt" > "$out/$name.yardsticks.sorted"
  local cli_known yard_known missing cli_other yard_other
  cli_known=$(comm -12 "$out/$name.cli.sorted" "$expected" | wc -l)
  yard_known=$(comm -12 "$out/$name.yardsticks.sorted" "$expected" | wc -l)
  # Printed but never placed: message ids and mbox separator lines (address-shaped, found by
  # both), and for the yardsticks the pieces of addresses cut by runs, spans and soft breaks.
  cli_other=$(comm -23 "$out/$name.cli.sorted" "$expected" | wc -l)
  yard_other=$(comm -23 "$out/$name.yardsticks.sorted" "$expected" | wc -l)
  comm -12 "$out/$name.yardsticks.sorted" "$expected" | comm -23 - "$out/$name.cli.sorted" \
    > "$out/$name.missed.txt"
  missing=$(wc -l < "$out/$name.missed.txt")

  local yard_mean yard_cpu
  yard_mean=$(csv_field "$out/hyperfine-$name.csv" yardsticks mean)
  yard_cpu=$(awk -v u="$(csv_field "$out/hyperfine-$name.csv" yardsticks user)" \
    -v s="$(csv_field "$out/hyperfine-$name.csv" yardsticks system)" 'BEGIN { print u + s }')
  row() {  # tool rss found
    local mean sd user sys
    mean=$(csv_field "$out/hyperfine-$name.csv" "$1" mean)
    sd=$(csv_field "$out/hyperfine-$name.csv" "$1" stddev)
    user=$(csv_field "$out/hyperfine-$name.csv" "$1" user)
    sys=$(csv_field "$out/hyperfine-$name.csv" "$1" system)
    awk -v n="$name" -v t="$1" -v m="$mean" -v sd="$sd" -v u="$user" -v s="$sys" -v b="$bytes" \
      -v f="$count" -v r="$2" -v found="$3" -v y="$yard_mean" -v yc="$yard_cpu" 'BEGIN {
        printf "| %s | %d | %.1f | %s | %.2f ± %.2f | %.2f | %.1f | %.0f | %.2fx | %.2fx | %s | %s |\n",
          n, f, b / 1e6, t, m, sd, u + s, b / 1e6 / m, f / m, y / m, yc / (u + s), r, found }'
  }
  local cli_found="$cli_known of the corpus's addresses, $cli_other others"
  rows+=("$(row "tessarine-cli -j 1" "$cli1_rss" "$cli_found")")
  rows+=("$(row tessarine-cli "$cli_rss" "$cli_found")")
  rows+=("$(row yardsticks "$yard_rss" "$yard_known of the corpus's addresses, $yard_other others")")
  if [ "$missing" -eq 0 ]; then
    checks+=("- $name: tessarine-cli finds every corpus address that the yardsticks find ($yard_known): met")
  else
    checks+=("- $name: tessarine-cli MISSES $missing addresses that the yardsticks find (see $out/$name.missed.txt)")
  fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
measure half "$corpus/part1" yes
measure full "$corpus" yes
for kind in pdf office gz mail; do
  measure "$kind" "$kinds/$kind" no
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
checks+=("$(awk -v h="${cli_rss_of[half]}" -v f="${cli_rss_of[full]}" 'BEGIN {
  r = f / h; printf "- peak RSS of tessarine-cli, full corpus ÷ half corpus = %.2f (flat: at most 1.25): %s",
    r, (r <= 1.25 ? "met" : "MISSED") }')")

commit=$(git rev-parse --short HEAD 2> /dev/null || echo "not a git checkout")
{
  echo "# Documents benchmark results"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; build: $build (Release)"
  echo "- machine: $cores cores; load average before $load_before, after $load_after"
  echo "- tools: $(hyperfine --version), $(rg --version | sed -n 1p), $(pdftotext -v 2>&1 | sed -n 1p)"
  echo "- corpus: $files files from make-documents-corpus; half = part1 (every other file);"
  echo "  $(wc -l < "$expected") distinct addresses placed in it; pdf, office, gz, mail: the full"
  echo "  corpus's files of each kind, each beside its own yardstick"
  echo "- times: mean ± standard deviation of $runs runs after one warm-up (hyperfine), whole"
  echo "  process, warm page cache; CPU = user + system; MB = 10^6 bytes of file content;"
  echo "  tessarine-cli without -j takes its default number of threads on $cores cores"
  echo
  echo "| corpus | files | size (MB) | tool | time (s) | CPU (s) | MB/s | files/s | yardsticks' time ÷ this | yardsticks' CPU ÷ this | peak RSS (MB) | found |"
  echo "|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "## Checks"
  echo
  printf '%s\n' "${checks[@]}"
} > "$out/results.md"
cat "$out/results.md"
