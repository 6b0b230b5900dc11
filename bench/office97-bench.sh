#!/usr/bin/env bash
# The Word, Excel and PowerPoint 97-2003 benchmark: `tessarine-cli --read-documents folder` on
# generated .doc, .xls and .ppt files, side by side with what a user would otherwise chain:
# catdoc, xls2csv or catppt on each file, then ripgrep (Debian catdoc: yardsticks on the
# benchmark machine only). On half of the corpus and on all of it, so that peak memory can be
# seen to stay flat as the corpus doubles; and a check that every address the chain finds is
# found. The files are compound files made by libgsf's `gsf createole` (Debian libgsf-bin) from
# streams written here: a Word text in one 8-bit piece, a sheet of text cells, slides of text
# atoms, 2,000 addresses in each.
#
#   bench/office97-bench.sh
#
# Environment: BENCH_RUNS (timed runs per command, default 3), OFFICE97_BENCH_FILES (files of
# each kind in the whole corpus, default 40), OFFICE97_BENCH_BUILD (build folder with
# tessarine-cli, default build). Results: bench/out/office97/results.md.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${OFFICE97_BENCH_BUILD:-build}
runs=${BENCH_RUNS:-3}
files=${OFFICE97_BENCH_FILES:-40}
out=bench/out/office97
cli=$build/bin/tessarine-cli
pattern='[_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+'
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine rg /usr/bin/time catdoc xls2csv catppt gsf python3; do
  command -v "$tool" > /dev/null || { echo "office97-bench: $tool is missing" >&2; exit 1; }
done
[ -x "$cli" ] || cmake --build "$build" --target tessarine-cli >&2
mkdir -p "$out"

make_half() {  # folder seed
  python3 - "$1" "$((files / 2))" "$2" << 'PY'
import os, struct, subprocess, sys, tempfile
folder, files, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per = 2000
os.makedirs(folder, exist_ok=True)

def ole(path, streams):
    with tempfile.TemporaryDirectory() as d:
        for name, data in streams:
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        subprocess.run(["gsf", "createole", os.path.abspath(path)] + [n for n, _ in streams],
                       cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def doc(i):
    # One 8-bit piece, and the same text as the older header fields give it (what catdoc reads).
    text = "".join("Paragraph %d: write to w%d.%d.%d@example.com today.\r" % (k, seed, i, k)
                   for k in range(per)).encode("latin-1")
    fib = bytearray(0x800)
    struct.pack_into("<HH", fib, 0, 0xA5EC, 0x00C1)
    struct.pack_into("<H", fib, 0x0A, 0x0200)
    struct.pack_into("<II", fib, 0x18, 0x800, 0x800 + len(text))
    struct.pack_into("<H", fib, 0x20, 14)
    struct.pack_into("<H", fib, 0x3E, 22)
    struct.pack_into("<I", fib, 0x40 + 4 * 3, len(text))
    struct.pack_into("<H", fib, 0x98, 93)
    plc = struct.pack("<II", 0, len(text)) + struct.pack("<HIH", 0, (0x800 * 2) | 0x40000000, 0)
    clx = b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", fib, 0x1A2, 16, len(clx))
    ole(os.path.join(folder, "letter%d.doc" % i),
        [("WordDocument", bytes(fib) + text), ("1Table", bytes(16) + clx)])

def record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data

def xls(i):
    bof = lambda k: record(0x0809, struct.pack("<HH", 0x0600, k) + bytes(12))
    sheet = bof(0x0010)
    for k in range(per):
        s = ("x%d.%d.%d@example.org" % (seed, i, k)).encode()
        sheet += record(0x0204, struct.pack("<HHHHB", k, 0, 0, len(s), 0) + s)
    sheet += record(0x000A, b"")
    def workbook_globals(offset):
        return (bof(0x0005) + record(0x0085, struct.pack("<IBBBB", offset, 0, 0, 6, 0) + b"Prices")
                + record(0x000A, b""))
    ole(os.path.join(folder, "prices%d.xls" % i),
        [("Workbook", workbook_globals(len(workbook_globals(0))) + sheet)])

def ppt_record(version, kind, data):
    return struct.pack("<HHI", version, kind, len(data)) + data

def ppt(i):
    body = b"".join(ppt_record(0, 0x0FA0, ("Slide %d\rwrite to p%d.%d.%d@example.net" %
                                           (k, seed, i, k)).encode("utf-16-le"))
                    for k in range(per))
    ole(os.path.join(folder, "slides%d.ppt" % i),
        [("PowerPoint Document", ppt_record(0x0F, 0x03E8, body)), ("Current User", b"x")])

for i in range(files):
    doc(i); xls(i); ppt(i)
PY
}
corpus=$out/corpus
if [ ! -f "$out/corpus.stamp" ] || [ "$(cat "$out/corpus.stamp")" != "$files" ]; then
  say "corpus: $files files of each kind in $corpus"
  rm -rf "$corpus"
  make_half "$corpus/half" 1
  make_half "$corpus/rest" 2
  echo "$files" > "$out/corpus.stamp"
fi

yard_office() {  # folder
  find "$1" -type f -print0 | sort -z | xargs -0 -I{} sh -c '
    case "$1" in
      *.doc) catdoc "$1" ;;
      *.xls) xls2csv "$1" 2> /dev/null ;;
      *.ppt) catppt "$1" ;;
    esac' _ {} | rg -o -a -e "$pattern" || true
}
export -f yard_office
export pattern

results=$out/results.md
{
  echo "| corpus | command | mean s | user s | system s | peak MiB | addresses |"
  echo "|---|---|---|---|---|---|---|"
} > "$results"
for part in half whole; do
  folder=$corpus/half
  [ "$part" = whole ] && folder=$corpus
  ours=("$cli" --read-documents folder "$folder")
  yard=(bash -c "yard_office $folder")
  hyperfine --shell bash --runs "$runs" --export-json "$out/$part.json" \
    -n tessarine "${ours[*]}" -n yardstick "bash -c 'yard_office $folder'" >&2
  for who in tessarine yardstick; do
    if [ "$who" = tessarine ]; then cmd=("${ours[@]}"); else cmd=("${yard[@]}"); fi
    /usr/bin/time -f '%M' -o "$out/mem" "${cmd[@]}" | tr 'A-Z' 'a-z' | sort -u > "$out/$part-$who.txt"
    figures=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results']; \
x=[x for x in r if x['command']==sys.argv[2]][0]; \
print('%.2f | %.2f | %.2f' % (x['mean'], x['user'], x['system']))" "$out/$part.json" "$who")
    echo "| $part | $who | $figures | $(( $(tail -1 "$out/mem") / 1024 )) | $(wc -l < "$out/$part-$who.txt") |" >> "$results"
  done
  missed=$(comm -13 "$out/$part-tessarine.txt" "$out/$part-yardstick.txt" | wc -l)
  echo "| $part | found by the yardstick only | | | | | $missed |" >> "$results"
done
echo >> "$results"
echo "$(nproc) CPUs; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results"
cat "$results"
