#!/usr/bin/env bash
# The folder scan's threads: `tessarine-cli folder` with one thread per core against `-j 1`, side
# by side in one hyperfine run over 200 files of real plain text (100 MB, cut from the texts
# under /usr/share/doc), with a check that both print the same lines; the same with
# --read-documents over those files plus 60 folders of documents, mail and archives; then the
# per-file and per-kind costs that a model of more cores needs, and that model. See bench/POOL.md.
#
#   bench/pool-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 10), BENCH_DOC_DIR (where the text
# comes from, default /usr/share/doc), POOL_BENCH_BUILD (build folder, default
# build-folder-bench, shared with bench/folder-bench.sh), POOL_BENCH_DOCUMENTS (files of
# documents, mail and archives in the 60 folders, default 600).
# Results: bench/out/pool/results.md, and hyperfine's exports beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${POOL_BENCH_BUILD:-build-folder-bench}
out=bench/out/pool
runs=${BENCH_RUNS:-10}
doc_dir=${BENCH_DOC_DIR:-/usr/share/doc}
documents=${POOL_BENCH_DOCUMENTS:-600}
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
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data documents-read-driver >&2
cli=$build/bin/tessarine-cli
mkdir -p "$out"
# The documents benchmark's corpus generator, one source file: built here with the compiler that
# built the program, so that this script needs no second CMake build.
generator=$build/bin/make-documents-corpus
if [ ! -x "$generator" ] || [ bench/documents/make_documents_corpus.cpp -nt "$generator" ] ||
  [ bench/SplitMix.h -nt "$generator" ]; then
  say "building make-documents-corpus"
  "${CXX:-c++}" -O2 -std=c++20 -I. bench/documents/make_documents_corpus.cpp -o "$generator" \
    -larchive -lz >&2
fi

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

# mixed: the plain tree's 200 files (hard links, no second copy) in its 10 folders, and 60 folders
# of documents, mail and archives: the documents benchmark's corpus of POOL_BENCH_DOCUMENTS files
# (PDF, DOCX, XLSX, ODF, EPUB, mail, mbox, gzip logs, ZIP and TAR.GZ of mail, PDF and DOCX),
# shuffled with a fixed seed and dealt out in turn to the folders. The 70 folders are f00 to f69,
# a folder of plain text after every six of documents, as a user's folders mix them.
mixed_stamp=$( (
  echo "$stamp $documents"
  cat bench/documents/make_documents_corpus.cpp bench/SplitMix.h
) | sha256sum | cut -c1-64)
if [ -d "$out/mixed" ] && [ "$(cat "$out/mixed.stamp" 2> /dev/null)" = "$mixed_stamp" ]; then
  say "mixed tree: up to date ($out/mixed)"
else
  say "mixed tree: $documents documents in 60 folders, and the plain files"
  rm -rf "$out/mixed" "$out/corpus" "$out/mixed.stamp"
  "$generator" "$out/corpus" "$out/corpus.expected.txt" "$documents" >&2
  python3 - "$out" << 'EOF'
import os, random, sys
out = sys.argv[1]
corpus = os.path.join(out, "corpus")
files = sorted(os.path.join(folder, name)
               for folder, _, names in os.walk(corpus) for name in names)
random.Random(2026).shuffle(files)
doc_folders = [i for i in range(70) if i % 7 != 6]
plain_folders = [i for i in range(70) if i % 7 == 6]
for i in range(70):
    os.makedirs(os.path.join(out, "mixed", "f%02d" % i))
for k, path in enumerate(files):
    folder = "f%02d" % doc_folders[k % len(doc_folders)]
    os.rename(path, os.path.join(out, "mixed", folder, os.path.basename(path)))
plain = os.path.join(out, "plain")
for k, name in enumerate(sorted(os.listdir(plain))):
    for file in sorted(os.listdir(os.path.join(plain, name))):
        os.link(os.path.join(plain, name, file),
                os.path.join(out, "mixed", "f%02d" % plain_folders[k], file))
EOF
  rm -rf "$out/corpus"
  echo "$mixed_stamp" > "$out/mixed.stamp"
fi
mixed=$out/mixed

warm() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
warm "$plain"
warm "$out/tiny"
warm "$mixed"

csv_field() {  # file name field : one value of hyperfine's CSV export
  awk -F, -v name="$2" -v field="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == name { print $col[field] }' "$1"
}
peak_rss_mb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1000 }'
}

kind_cpu() {  # kind : its mean processor time (user + system) in the per-kind run
  awk -v u="$(csv_field "$out/hyperfine-kinds.csv" "$1" user)" \
    -v s="$(csv_field "$out/hyperfine-kinds.csv" "$1" system)" 'BEGIN { print u + s }'
}
list_bytes() {  # kind : bytes of its files
  xargs -a "$out/kind.$1.list" stat -c %s | awk '{ s += $1 } END { print s + 0 }'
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

# ---- documents: the same, with --read-documents, over the mixed tree ---------------------------

say "documents: hyperfine, $runs runs each"
hyperfine --warmup 1 --runs "$runs" --style basic \
  --export-csv "$out/hyperfine-documents.csv" --export-json "$out/hyperfine-documents.json" \
  -n documents-one-thread "$cli --read-documents -j 1 folder '$mixed' > '$out/mixed.j1.txt'" \
  -n documents-per-core "$cli --read-documents folder '$mixed' > '$out/mixed.default.txt'" \
  -n documents-two-per-core \
  "$cli --read-documents -j $((2 * cores)) folder '$mixed' > '$out/mixed.jn.txt'" >&2
if cmp -s "$out/mixed.j1.txt" "$out/mixed.default.txt" &&
  cmp -s "$out/mixed.j1.txt" "$out/mixed.jn.txt"; then docs_same=identical; else
  docs_same=DIFFERENT; fi
docs_one=$(csv_field "$out/hyperfine-documents.csv" documents-one-thread mean)
docs_many=$(csv_field "$out/hyperfine-documents.csv" documents-per-core mean)
docs_one_sd=$(csv_field "$out/hyperfine-documents.csv" documents-one-thread stddev)
docs_many_sd=$(csv_field "$out/hyperfine-documents.csv" documents-per-core stddev)
docs_jn=$(csv_field "$out/hyperfine-documents.csv" documents-two-per-core mean)
docs_jn_sd=$(csv_field "$out/hyperfine-documents.csv" documents-two-per-core stddev)
docs_jn_cpu=$(awk -v u="$(csv_field "$out/hyperfine-documents.csv" documents-two-per-core user)" \
  -v s="$(csv_field "$out/hyperfine-documents.csv" documents-two-per-core system)" \
  'BEGIN { print u + s }')
docs_one_cpu=$(awk -v u="$(csv_field "$out/hyperfine-documents.csv" documents-one-thread user)" \
  -v s="$(csv_field "$out/hyperfine-documents.csv" documents-one-thread system)" \
  'BEGIN { print u + s }')
docs_many_cpu=$(awk -v u="$(csv_field "$out/hyperfine-documents.csv" documents-per-core user)" \
  -v s="$(csv_field "$out/hyperfine-documents.csv" documents-per-core system)" \
  'BEGIN { print u + s }')
rss_docs_one=$(peak_rss_mb "$cli" --read-documents -j 1 folder "$mixed")
rss_docs_many=$(peak_rss_mb "$cli" --read-documents folder "$mixed")

# What each kind of file costs one thread (processor time of `file` over all files of the kind,
# as named; a PDF inside a ZIP counts for the ZIP), and what the PDFs alone take on one thread
# and on all: each thread's PDFs are laid out by a page process of its own.
say "documents: costs per kind"
kinds=(pdf docx xlsx odt ods pptx epub eml mbox log.gz zip tar.gz txt)
kind_args=()
for kind in "${kinds[@]}"; do
  find "$mixed" -name "doc*.$kind" | sort > "$out/kind.$kind.list"
  [ -s "$out/kind.$kind.list" ] || continue
  kind_args+=(-n "$kind" "xargs -a '$out/kind.$kind.list' $cli --read-documents -j 1 file > /dev/null")
done
hyperfine --warmup 1 --runs 3 --style basic --export-csv "$out/hyperfine-kinds.csv" \
  "${kind_args[@]}" \
  -n pdf-all-cores "xargs -a '$out/kind.pdf.list' $cli --read-documents -j $cores file > /dev/null" \
  -n plain-text "$cli --read-documents -j 1 folder '$plain' > /dev/null" >&2

# ---- per-file costs for the model --------------------------------------------------------------

say "documents: each file's cost on one thread, for the simulation"
"$build/bin/documents-read-driver" --per-file "$mixed" > "$out/mixed.costs.tsv"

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
  echo "## With --read-documents: the plain files and $documents documents in 60 more folders"
  echo
  echo "| command | time (s) | CPU (s) | peak RSS (MB) |"
  echo "|---|---:|---:|---:|"
  awk -v t="$docs_one" -v sd="$docs_one_sd" -v c="$docs_one_cpu" -v r="$rss_docs_one" \
    'BEGIN { printf "| --read-documents -j 1 | %.3f ± %.3f | %.2f | %s |\n", t, sd, c, r }'
  awk -v t="$docs_many" -v sd="$docs_many_sd" -v c="$docs_many_cpu" -v r="$rss_docs_many" \
    -v n="$cores" \
    'BEGIN { printf "| --read-documents, default (%d threads) | %.3f ± %.3f | %.2f | %s |\n", n, t, sd, c, r }'
  awk -v t="$docs_jn" -v sd="$docs_jn_sd" -v c="$docs_jn_cpu" -v n="$((2 * cores))" \
    'BEGIN { printf "| --read-documents -j %d (two per core) | %.3f ± %.3f | %.2f | |\n", n, t, sd, c }'
  echo
  awk -v a="$docs_one" -v b="$docs_many" -v s="$docs_same" -v n="$cores" \
    -v lines="$(wc -l < "$out/mixed.j1.txt")" 'BEGIN {
    printf "Speed-up of the default: %.2fx; output of the three: %s (%d lines).", a / b, s, lines
    if (n == 2) printf " Target on two cores, at least 1.6x: %s.", (a / b >= 1.6 ? "met" : "MISSED")
    printf "\n" }'
  echo
  echo "## Costs of each kind of file: processor time (user + system) on one thread"
  echo
  echo "Each kind's files read with \`tessarine-cli --read-documents -j 1 file\`, start-up included;"
  echo "a file counts for its outer kind (a PDF inside a ZIP counts for the ZIP)."
  echo
  echo "| kind | files | MB | CPU (s) | ms per file | share |"
  echo "|---|---:|---:|---:|---:|---:|"
  total_docs=0
  for kind in "${kinds[@]}"; do
    [ -s "$out/kind.$kind.list" ] || continue
    total_docs=$(awk -v t="$total_docs" -v c="$(kind_cpu "$kind")" 'BEGIN { print t + c - 0 }')
  done
  for kind in "${kinds[@]}"; do
    [ -s "$out/kind.$kind.list" ] || continue
    awk -v k="$kind" -v f="$(wc -l < "$out/kind.$kind.list")" -v b="$(list_bytes "$kind")" \
      -v c="$(kind_cpu "$kind")" -v t="$total_docs" 'BEGIN {
      printf "| %s | %d | %.1f | %.2f | %.1f | %.0f%% |\n", k, f, b / 1e6, c, c * 1e3 / f, 100 * c / t }'
  done
  awk -v c="$(kind_cpu plain-text)" -v b="$bytes" 'BEGIN {
    printf "| plain text (the 200 files) | 200 | %.1f | %.2f | %.1f | |\n", b / 1e6, c, c * 1e3 / 200 }'
  echo
  awk -v one="$(csv_field "$out/hyperfine-kinds.csv" pdf mean)" \
    -v all="$(csv_field "$out/hyperfine-kinds.csv" pdf-all-cores mean)" -v n="$cores" 'BEGIN {
    printf "The PDFs alone, elapsed: %.2f s on one thread, %.2f s on %d (%.2fx): each thread\n", one, all, n, one / all
    printf "sends its PDFs to a page process of its own.\n" }'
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
  echo
  echo "With --read-documents over the mixed tree: bench/pool-model.py simulates the pool from"
  echo "each file's processor time on one thread (documents-read-driver --per-file, PDF pages laid"
  echo "out in that thread), in batches as the walk cuts them, with the walk's look-ahead, plus"
  echo "the start-up above and 10 ms for the page processes to start. Each core is taken as fast"
  echo "as this one and sharing nothing, so the table is what the pool's scheduling allows."
  echo
  if command -v python3 > /dev/null; then
    python3 bench/pool-model.py "$out/mixed.costs.tsv" "$start" 0.010
  else
    echo "(python3 is missing: no simulation)"
  fi
} > "$out/results.md"
cat "$out/results.md"
