#!/usr/bin/env bash
# The folder scan's threads: `tessarine-cli folder` with one thread per core against `-j 1`, side
# by side in one hyperfine run over 200 files of real plain text (100 MB, cut from the texts
# under /usr/share/doc), with a check that both print the same lines; then the per-file costs
# that a model of more cores needs, and that model. See bench/POOL.md.
#
#   bench/pool-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 10), BENCH_DOC_DIR (where the text
# comes from, default /usr/share/doc), POOL_BENCH_BUILD (build folder, default
# build-folder-bench, shared with bench/folder-bench.sh).
# Results: bench/out/pool/results.md, and hyperfine's exports beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${POOL_BENCH_BUILD:-build-folder-bench}
out=bench/out/pool
runs=${BENCH_RUNS:-10}
doc_dir=${BENCH_DOC_DIR:-/usr/share/doc}
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine /usr/bin/time cmake python3 taskset; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  generator=()
  command -v ninja > /dev/null && generator=(-G Ninja)
  cmake -S bench/folder -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >&2
fi
say "building tessarine-cli in $build"
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data >&2
cli=$build/bin/tessarine-cli
mkdir -p "$out"

# ---- the trees (cached) ------------------------------------------------------------------------

# plain: 200 files, 100,000,000 bytes, cut at line ends from the plain texts under doc_dir (read
# in name order, compressed ones uncompressed, the whole taken again when it runs out), sizes from
# 50 kB to 2.5 MB in a fixed pattern, in 10 folders of 20. tiny: 20,000 files of one address, in
# 100 folders, for the cost of each file beside its bytes. empty: 20,000 empty files, for the
# cost of the walk alone (an empty file is listed and looked at, never opened).
stamp=$( (
  cat "$0"
  find "$doc_dir" -type f -printf '%P %s %T@\n' 2> /dev/null | sort
) | sha256sum | cut -c1-64)
if [ -d "$out/plain" ] && [ "$(cat "$out/trees.stamp" 2> /dev/null)" = "$stamp" ]; then
  say "trees: up to date ($out)"
else
  say "trees: making them in $out"
  rm -rf "$out/plain" "$out/tiny" "$out/empty" "$out/trees.stamp"
  python3 - "$doc_dir" "$out" << 'EOF'
import gzip, os, sys
doc, out = sys.argv[1], sys.argv[2]
texts = []
for folder, dirs, files in os.walk(doc):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            continue
        try:
            data = gzip.open(path).read() if name.endswith(".gz") else open(path, "rb").read()
        except OSError:
            continue
        if b"\0" in data[:65536] or len(data) < 512:
            continue  # binary, or too small to be worth it
        texts.append(data)
corpus = b"".join(texts)
weights = [1 + (i * 37) % 50 for i in range(200)]
total = 100_000_000
sizes = [total * w // sum(weights) for w in weights]
sizes[-1] += total - sum(sizes)
at = 0
for i, size in enumerate(sizes):
    piece = bytearray()
    while len(piece) < size:
        if at >= len(corpus):
            at = 0
        take = corpus[at:at + size - len(piece)]
        piece += take
        at += len(take)
    folder = os.path.join(out, "plain", "p%02d" % (i // 20))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "t%03d.txt" % i), "wb") as f:
        f.write(piece)
for i in range(20000):
    for kind, text in (("tiny", b"user%d@host%d.example.com\n" % (i, i % 97)), ("empty", b"")):
        folder = os.path.join(out, kind, "d%03d" % (i % 100))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%05d.txt" % i), "wb") as f:
            f.write(text)
EOF
  echo "$stamp" > "$out/trees.stamp"
fi
plain=$out/plain
warm() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
warm "$plain"
warm "$out/tiny"

csv_field() {  # file name field : one value of hyperfine's CSV export
  awk -F, -v name="$2" -v field="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == name { print $col[field] }' "$1"
}
peak_rss_mb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}

cores=$(nproc)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# ---- default threads against one, side by side ---------------------------------------------------

say "plain text: hyperfine, $runs runs each"
hyperfine --warmup 1 --runs "$runs" --style basic \
  --export-csv "$out/hyperfine-plain.csv" --export-json "$out/hyperfine-plain.json" \
  -n one-thread "$cli -j 1 folder '$plain' > '$out/plain.j1.txt'" \
  -n per-core "$cli folder '$plain' > '$out/plain.default.txt'" \
  -n tiny-one-thread "$cli -j 1 folder '$out/tiny' > '$out/tiny.j1.txt'" \
  -n tiny-per-core "$cli folder '$out/tiny' > '$out/tiny.default.txt'" >&2
if cmp -s "$out/plain.j1.txt" "$out/plain.default.txt"; then same=identical; else same=DIFFERENT; fi
if cmp -s "$out/tiny.j1.txt" "$out/tiny.default.txt"; then tiny_same=identical; else
  tiny_same=DIFFERENT; fi
tiny_one=$(csv_field "$out/hyperfine-plain.csv" tiny-one-thread mean)
tiny_many=$(csv_field "$out/hyperfine-plain.csv" tiny-per-core mean)
one=$(csv_field "$out/hyperfine-plain.csv" one-thread mean)
many=$(csv_field "$out/hyperfine-plain.csv" per-core mean)
one_sd=$(csv_field "$out/hyperfine-plain.csv" one-thread stddev)
many_sd=$(csv_field "$out/hyperfine-plain.csv" per-core stddev)
rss_one=$(peak_rss_mb "$cli" -j 1 folder "$plain")
rss_many=$(peak_rss_mb "$cli" folder "$plain")

# ---- per-file costs for the model --------------------------------------------------------------

say "costs: start-up, walk, hand-over"
hyperfine --warmup 1 --runs "$runs" --style basic --export-csv "$out/hyperfine-costs.csv" \
  -n start "$cli -j 1 folder '$out/empty/d000' > /dev/null" \
  -n walk "$cli -j 1 folder '$out/empty' > /dev/null" \
  -n tiny1 "$cli -j 1 folder '$out/tiny' > /dev/null" \
  -n tiny2-on-one-core "taskset -c 0 $cli -j 2 folder '$out/tiny' > /dev/null" \
  -n plain1-on-one-core "taskset -c 0 $cli -j 1 folder '$plain' > /dev/null" >&2
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
# Processor time (user + system), not elapsed time: on a shared machine the elapsed time of a
# one-thread run is mostly waiting for a core, which says nothing of what the work costs.
c() {
  awk -v u="$(csv_field "$out/hyperfine-costs.csv" "$1" user)" \
    -v s="$(csv_field "$out/hyperfine-costs.csv" "$1" system)" 'BEGIN { print u + s }'
}
start=$(c start)
walk=$(c walk)
tiny1=$(c tiny1)
tiny2=$(c tiny2-on-one-core)
plain1=$(c plain1-on-one-core)
bytes=$(find "$plain" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
biggest=$(find "$plain" -type f -printf '%s\n' | sort -n | tail -1)
addresses=$(wc -l < "$out/plain.j1.txt")

commit=$(git rev-parse --short HEAD 2> /dev/null || echo "not a git checkout")
{
  echo "# Folder scan threads: results"
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $commit; build: $build"
  echo "- machine: $cores cores; load average before $load_before, after $load_after"
  echo "- times: mean ± standard deviation of $runs runs after one warm-up (hyperfine), whole"
  echo "  process, warm page cache"
  echo
  echo "## 200 plain-text files, $((bytes / 1000000)) MB, $addresses addresses"
  echo
  echo "| command | time (s) | MB/s | peak RSS (MB) |"
  echo "|---|---:|---:|---:|"
  awk -v t="$one" -v sd="$one_sd" -v b="$bytes" -v r="$rss_one" \
    'BEGIN { printf "| -j 1 | %.3f ± %.3f | %.0f | %s |\n", t, sd, b / 1e6 / t, r }'
  awk -v t="$many" -v sd="$many_sd" -v b="$bytes" -v r="$rss_many" -v n="$cores" \
    'BEGIN { printf "| default (%d threads) | %.3f ± %.3f | %.0f | %s |\n", n, t, sd, b / 1e6 / t, r }'
  echo
  awk -v a="$one" -v b="$many" -v s="$same" 'BEGIN {
    printf "Speed-up: %.2fx; output of the two: %s. Target: not slower than one thread: %s.\n",
      a / b, s, (b <= a * 1.02 ? "met" : "MISSED") }'
  echo
  echo "## 20,000 one-line files in 100 folders"
  echo
  awk -v a="$tiny_one" -v b="$tiny_many" -v s="$tiny_same" -v n="$cores" 'BEGIN {
    printf "-j 1: %.3f s; default (%d threads): %.3f s; speed-up %.2fx; output: %s.\n",
      a, n, b, a / b, s }'
  echo
  echo "## Per-file costs: processor time (user + system), one thread unless said"
  echo
  awk -v start="$start" -v walk="$walk" -v tiny1="$tiny1" -v tiny2="$tiny2" -v plain1="$plain1" \
    -v bytes="$bytes" 'BEGIN {
    w = (walk - start) / 20000; f = (tiny1 - walk) / 20000; h = (tiny2 - tiny1) / 20000
    x = (plain1 - start) / bytes
    printf "| cost | value |\n|---|---:|\n"
    printf "| start-up and output (empty folder) | %.1f ms |\n", start * 1e3
    printf "| walk, per file (listed and looked at, not opened) | %.2f µs |\n", w * 1e6
    printf "| open, read, extract a one-line file, beyond the walk | %.2f µs |\n", f * 1e6
    printf "| hand-over through the pool, per file, batches included (-j 2 on one core minus -j 1) | %.2f µs |\n", h * 1e6
    printf "| extraction of plain text, per MB | %.2f ms |\n", x * 1e9
  }'
  echo
  echo "## Model for more cores"
  echo
  echo "The walk and the hand-over run on the walking thread, one file after the other; opening,"
  echo "reading and extraction spread over the threads; nothing ends before the biggest file is"
  echo "read. T(N) = start + max(files × (walk + hand-over), (bytes × extraction + files × open)"
  echo "/ N, biggest file × extraction)."
  echo
  echo "| cores | plain tree (200 files, 100 MB): s | speed-up | tree of 20,000 one-line files: s | speed-up |"
  echo "|---:|---:|---:|---:|---:|"
  awk -v start="$start" -v walk="$walk" -v tiny1="$tiny1" -v tiny2="$tiny2" -v plain1="$plain1" \
    -v bytes="$bytes" -v big="$biggest" 'BEGIN {
    w = (walk - start) / 20000; f = (tiny1 - walk) / 20000; h = (tiny2 - tiny1) / 20000
    if (h < 0) h = 0
    x = (plain1 - start) / bytes
    split("1 2 4 8 16 32 64", ns, " ")
    for (k = 1; k <= 7; k++) {
      n = ns[k]
      p = start + max3(200 * (w + h), bytes * x / n + 200 * f / n, big * x)
      p1 = start + 200 * (w + f) + bytes * x
      t = start + max3(20000 * (w + h), 20000 * f / n, 0)
      t1 = start + 20000 * (w + f)
      if (n == 1) { p = p1; t = t1 }  # one thread does it all, in turn
      printf "| %d | %.3f | %.1fx | %.3f | %.1fx |\n", n, p, p1 / p, t, t1 / t
    }
  }
  function max3(a, b, c) { m = a; if (b > m) m = b; if (c > m) m = c; return m }'
} > "$out/results.md"
cat "$out/results.md"
