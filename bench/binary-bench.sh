#!/usr/bin/env bash
# The binary files benchmark: `tessarine-cli --read-documents folder` on binary files of no
# other kind and on SQLite databases, side by side with what a user would otherwise chain:
# `strings -a` plus `strings -a -e l` then ripgrep, and `sqlite3 FILE .dump` then ripgrep. On a
# generated corpus (random bytes with addresses in ASCII and UTF-16 little-endian at random
# places; databases of a few tables with an address per row), on half of it and on all of it, so
# that peak memory can be seen to stay flat as the corpus doubles.
#
#   bench/binary-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 3), BINARY_BENCH_FILES (files of each
# kind in the whole corpus, default 40), BINARY_BENCH_BUILD (build folder with tessarine-cli,
# default build). Results: bench/out/binary/results.md.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BINARY_BENCH_BUILD:-build}
runs=${BENCH_RUNS:-3}
files=${BINARY_BENCH_FILES:-40}
out=bench/out/binary
cli=$build/bin/tessarine-cli
pattern='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine rg /usr/bin/time strings sqlite3 python3; do
  command -v "$tool" > /dev/null || { echo "binary-bench: $tool is missing" >&2; exit 1; }
done
[ -x "$cli" ] || cmake --build "$build" --target tessarine-cli >&2
mkdir -p "$out"

# ---- the corpus: two halves, so that the first half is half of the whole ----------------------

make_half() {  # folder seed
  python3 - "$1" "$files" "$2" << 'EOF'
import os, random, sqlite3, sys
folder, files, seed = sys.argv[1], int(sys.argv[2]) // 2, int(sys.argv[3])
rng = random.Random(seed)
os.makedirs(folder, exist_ok=True)
for i in range(files):
    # 4 MiB of random bytes, 200 addresses in each of ASCII and UTF-16 LE between NULs.
    data = bytearray(rng.getrandbits(8) for _ in range(1 << 16)) * 64
    for k in range(400):
        address = "u%d.%d.%d@example.com" % (seed, i, k)
        raw = address.encode() if k % 2 == 0 else address.encode("utf-16-le")
        at = rng.randrange(0, len(data) - 200)
        data[at:at + len(raw) + 4] = b"\0\0" + raw + b"\0\0"
    with open(os.path.join(folder, "blob%d.bin" % i), "wb") as f:
        f.write(data)
    db = sqlite3.connect(os.path.join(folder, "store%d.sqlite" % i))
    db.execute("CREATE TABLE people(name TEXT, mail TEXT, note TEXT, photo BLOB)")
    db.executemany("INSERT INTO people VALUES (?, ?, ?, ?)",
                   (("Person %d" % k, "p%d.%d.%d@example.org" % (seed, i, k),
                     "call me " * 10, os.urandom(64)) for k in range(20000)))
    db.commit()
    db.close()
EOF
}
corpus=$out/corpus
if [ ! -f "$out/corpus.stamp" ] || [ "$(cat "$out/corpus.stamp")" != "$files" ]; then
  say "corpus: $files binary files and $files databases in $corpus"
  rm -rf "$corpus"
  make_half "$corpus/half" 1
  make_half "$corpus/rest" 2
  echo "$files" > "$out/corpus.stamp"
fi

yard_strings() {  # folder
  find "$1" -name '*.bin' -print0 | sort -z |
    xargs -0 -I{} sh -c 'strings -a "$1"; strings -a -e l "$1"' _ {} | rg -o -a -e "$pattern" || true
}
yard_sqlite() {  # folder
  find "$1" -name '*.sqlite' -print0 | sort -z |
    xargs -0 -I{} sqlite3 {} .dump | rg -o -a -e "$pattern" || true
}
export -f yard_strings yard_sqlite
export pattern

results=$out/results.md
{
  echo "| corpus | command | mean s | user s | system s | peak MiB | addresses |"
  echo "|---|---|---|---|---|---|---|"
} > "$results"
for part in half whole; do
  folder=$corpus/half
  [ "$part" = whole ] && folder=$corpus
  for kind in bin sqlite; do
    view=$out/view-$part-$kind
    rm -rf "$view"
    mkdir -p "$view"
    # Both halves hold files of the same names: each link is named by its path in the corpus.
    find "$folder" -name "*.$kind" | while read -r file; do
      rel=${file#"$corpus"/}
      ln -f "$file" "$view/${rel//\//_}"
    done
    ours=("$cli" --read-documents folder --no-size-limit "$view")
    yardstick="yard_$([ "$kind" = bin ] && echo strings || echo sqlite) $view"
    yard=(bash -c "$yardstick")
    hyperfine --shell bash --runs "$runs" --export-json "$out/$part-$kind.json" \
      -n tessarine "${ours[*]}" -n yardstick "bash -c '$yardstick'" >&2
    for who in tessarine yardstick; do
      if [ "$who" = tessarine ]; then cmd=("${ours[@]}"); else cmd=("${yard[@]}"); fi
      /usr/bin/time -f '%M' -o "$out/mem" "${cmd[@]}" | tr 'A-Z' 'a-z' | sort -u > "$out/$part-$kind-$who.txt"
      figures=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results']; \
x=[x for x in r if x['command']==sys.argv[2]][0]; \
print('%.2f | %.2f | %.2f' % (x['mean'], x['user'], x['system']))" "$out/$part-$kind.json" "$who")
      echo "| $part $kind | $who | $figures | $(( $(tail -1 "$out/mem") / 1024 )) | $(wc -l < "$out/$part-$kind-$who.txt") |" >> "$results"
    done
    missed=$(comm -13 "$out/$part-$kind-tessarine.txt" "$out/$part-$kind-yardstick.txt" | wc -l)
    echo "| $part $kind | found by the yardstick only | | | | | $missed |" >> "$results"
  done
done
echo >> "$results"
echo "$(nproc) CPUs; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results"
cat "$results"
