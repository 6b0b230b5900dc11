#!/usr/bin/env bash
# The output formats: `tessarine-cli --format text|csv|jsonl` side by side in one hyperfine run,
# on the real corpus as one file and on the folder it comes from (thousands of files), with the
# text output of a baseline program (a build of an earlier commit) beside them, and checks that
# the four agree. See bench/FORMATS.md.
#
#   bench/formats-bench.sh [BUILD_DIR [BASELINE_CLI]]
#
# BUILD_DIR (default build-bench) is configured as a Release build when it is not configured
# yet; BASELINE_CLI is another tessarine-cli, for instance built from `git archive` of the
# commit before a change (see bench/README.md). Environment: BENCH_RUNS (timed runs per command,
# default 10), BENCH_DOC_DIR (default /usr/share/doc). The real corpus comes from bench/run.sh.
# Results: bench/out/formats/results.md, and hyperfine's exports beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
baseline=${2:-}
out=bench/out/formats
runs=${BENCH_RUNS:-10}
doc_dir=${BENCH_DOC_DIR:-/usr/share/doc}
corpus=bench/out/usr-share-doc.txt
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine cmake; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done
if [ ! -f "$corpus" ]; then
  say "no real corpus at $corpus: run bench/run.sh once, it builds it"
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data >&2
cli=$build/bin/tessarine-cli
mkdir -p "$out"

# Every format lists the same addresses in the same order, and the baseline's text output is
# byte for byte the text output.
check() {  # name, then the command's arguments
  local name=$1
  shift
  "$cli" "$@" > "$out/$name.text"
  "$cli" --format csv "$@" > "$out/$name.csv"
  "$cli" --format jsonl "$@" > "$out/$name.jsonl"
  # The first field of each row; an address never holds a comma or a quote.
  tail -n +2 "$out/$name.csv" | tr -d '\r' | grep -v '^"' | cut -d, -f1 > "$out/$name.csv-addresses"
  sed 's/^{"address":"\([^"]*\)".*/\1/' "$out/$name.jsonl" > "$out/$name.jsonl-addresses"
  cmp -s "$out/$name.text" "$out/$name.jsonl-addresses" ||
    { say "$name: jsonl and text list different addresses"; exit 1; }
  # A CSV line that is only the rest of a quoted path (a line break in a name) was dropped above.
  [ "$(wc -l < "$out/$name.csv-addresses")" -le "$(wc -l < "$out/$name.text")" ] ||
    { say "$name: csv lists more rows than text"; exit 1; }
  if [ -n "$baseline" ]; then
    "$baseline" "$@" | cmp -s - "$out/$name.text" ||
      { say "$name: the text output differs from the baseline's"; exit 1; }
  fi
}

measure() {  # name, then the command's arguments
  local name=$1
  shift
  check "$name" "$@"
  local commands=()
  [ -n "$baseline" ] && commands+=(-n "text (baseline)" "$baseline $*")
  commands+=(-n text "$cli $*" -n csv "$cli --format csv $*" -n jsonl "$cli --format jsonl $*")
  hyperfine -N --warmup 1 --runs "$runs" --style basic \
    --export-csv "$out/hyperfine-$name.csv" --export-json "$out/hyperfine-$name.json" \
    "${commands[@]}" >&2
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
measure corpus file "$corpus"
measure folder folder "$doc_dir"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# One table per case: wall time, CPU (user + system), each as a multiple of the text output's.
{
  echo "# Output formats"
  echo
  echo "- $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $runs runs each after one warm-up"
  echo "- load average before: $load_before; after: $load_after"
  echo "- corpus: $corpus, $(stat -c %s "$corpus") bytes, $(wc -l < "$out/corpus.text") addresses," \
    "$(awk -F, 'NR > 1 { n += $NF } END { print n }' "$out/corpus.csv") occurrences"
  echo "- folder: $doc_dir, $(find "$doc_dir" -type f | wc -l) files," \
    "$(wc -l < "$out/folder.text") addresses"
  for name in corpus folder; do
    echo
    echo "## $name"
    echo
    echo "| output | time (s) | CPU (s) | time ÷ text | CPU ÷ text |"
    echo "|---|---|---|---|---|"
    awk -F, 'NR > 1 { name[NR] = $1; mean[NR] = $2; sd[NR] = $3; cpu[NR] = $5 + $6
                      if ($1 == "text") { tmean = $2; tcpu = $5 + $6 } }
             END { for (i = 2; i <= NR; i++)
                     printf "| %s | %.3f ± %.3f | %.3f | %.2f | %.2f |\n",
                            name[i], mean[i], sd[i], cpu[i], mean[i] / tmean, cpu[i] / tcpu }' \
      "$out/hyperfine-$name.csv"
  done
} > "$out/results.md"
cat "$out/results.md"
