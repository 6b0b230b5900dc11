#!/usr/bin/env bash
# Throughput of the Outlook family of readers: `tessarine-cli --read-documents` on a large
# vCard file (folded lines, quoted-printable values), a large RTF document and a folder of saved
# Outlook messages (.msg, each with recipients, three bodies, an attachment, an embedded message
# and a winmail.dat), with the same files read as text (the option off) beside them, and a check
# that every address placed in the files is found; beside the messages, when installed, the
# chain a user would otherwise run (msgconvert, then ripgrep). See bench/OUTLOOK.md.
#
#   bench/outlook-bench.sh [BUILD_DIR]
#
# BUILD_DIR (default build-bench) is configured as a Release build when it is not configured
# yet. Environment: BENCH_RUNS (timed runs per command, default 5), BENCH_SCALE (cards, RTF
# paragraphs and messages, in thousands; default 50). Results: bench/out/outlook/results.md.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
out=bench/out/outlook
runs=${BENCH_RUNS:-5}
scale=${BENCH_SCALE:-50}
say() { printf '== %s\n' "$*" >&2; }

for tool in hyperfine cmake python3; do
  if ! command -v "$tool" > /dev/null; then
    bash scripts/install-deps.sh
    break
  fi
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j 2 --target tessarine-cli tessarine_data >&2
cli=$build/bin/tessarine-cli
rm -rf "$out"
mkdir -p "$out/msg"

# The corpus: each address unique, every vCard address folded in two, every RTF address split
# by a run of other formatting, and the test suite's saved message copied (its 15 addresses are
# the same in every copy: the folder case measures the cost per message).
python3 - "$out" "$scale" <<'PY'
import sys
out, scale = sys.argv[1], int(sys.argv[2]) * 1000
with open(f"{out}/cards.vcf", "w", newline="") as f, open(f"{out}/expected", "w") as e:
    for i in range(scale):
        a = f"card.{i}@example.com"
        e.write(a + "\n")
        q = f"qp.{i}=40example.org"
        e.write(f"qp.{i}@example.org\n")
        f.write(f"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Person {i}\r\nEMAIL;INTERNET:{a[:7]}\r\n {a[7:]}\r\n"
                f"NOTE;ENCODING=QUOTED-PRINTABLE:Write to {q[:5]}=\r\n{q[5:]} or call=0D=0A\r\n"
                "END:VCARD\r\n")
    with open(f"{out}/letter.rtf", "w") as r:
        r.write("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}")
        for i in range(scale):
            e.write(f"rtf.{i}@example.net\n")
            r.write(f"\\pard Caf\\'e9 {{\\b rtf.{i}}}@example.net \\u8212? see "
                    f"{{\\field{{\\*\\fldinst HYPERLINK \"mailto:link.{i}@example.net\"}}"
                    "{\\fldrslt here}}\\par\n")
            e.write(f"link.{i}@example.net\n")
        r.write("}")
PY
for ((i = 0; i < scale * 10; ++i)); do cp fuzz/corpus/msg/note.msg "$out/msg/$i.msg"; done
sort -u "$out/expected" -o "$out/expected"

# Every address placed is found with the option; what the option-off reading finds beside it.
"$cli" --read-documents file "$out/cards.vcf" "$out/letter.rtf" | tr 'A-Z' 'a-z' | sort -u \
  > "$out/found"
missing=$(comm -23 "$out/expected" "$out/found" | wc -l)
[ "$missing" -eq 0 ] || { say "$missing addresses placed in the files were not found"; exit 1; }
msg_found=$("$cli" --read-documents folder "$out/msg" | wc -l)
[ "$msg_found" -eq 15 ] || { say "the messages gave $msg_found addresses, not 15"; exit 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for case in cards.vcf letter.rtf msg; do
  command=file
  [ "$case" = msg ] && command=folder
  hyperfine -N --warmup 1 --runs "$runs" --style basic --export-csv "$out/hyperfine-$case.csv" \
    -n "read as text" "$cli $command $out/$case" \
    -n "read as documents" "$cli --read-documents $command $out/$case" >&2
done
# The chain a user would otherwise run on saved messages, when it is installed (Debian
# libemail-outlook-message-perl, a yardstick on the benchmark machine only): every message
# converted to .eml by one msgconvert, then ripgrep over what it wrote.
pattern='[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'
if command -v msgconvert > /dev/null && command -v rg > /dev/null; then
  chain="rm -rf $out/eml && mkdir $out/eml && cd $out/eml && msgconvert ../msg/*.msg 2> /dev/null"
  chain="$chain && rg -o -I -N --no-filename '$pattern' . | sort -u > ../chain-found"
  hyperfine --warmup 0 --runs 2 --style basic --export-csv "$out/hyperfine-chain.csv" \
    -n "msgconvert then rg" "$chain" >&2
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "# Outlook family of readers"
  echo
  echo "- $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $runs runs each after one warm-up"
  echo "- load average before: $load_before; after: $load_after"
  echo "- every one of the $(wc -l < "$out/expected") addresses placed in the vCard and RTF" \
    "files found with --read-documents; the .msg folder gives its 15"
  echo
  echo "| case | size (MB) | reading | time (s) | CPU (s) | MB per CPU second |"
  echo "|---|---|---|---|---|---|"
  for case in cards.vcf letter.rtf msg; do
    mb=$(du -sb "$out/$case" | awk '{ printf "%.1f", $1 / 1e6 }')
    awk -F, -v c="$case" -v mb="$mb" 'NR > 1 {
      printf "| %s | %s | %s | %.3f ± %.3f | %.3f | %.1f |\n", c, mb, $1, $2, $3, $5 + $6,
             mb / ($5 + $6) }' \
      "$out/hyperfine-$case.csv"
  done
  if [ -f "$out/hyperfine-chain.csv" ]; then
    mb=$(du -sb "$out/msg" | awk '{ printf "%.1f", $1 / 1e6 }')
    awk -F, -v mb="$mb" 'NR > 1 {
      printf "| msg | %s | %s | %.3f ± %.3f | %.3f | %.1f |\n", mb, $1, $2, $3, $5 + $6,
             mb / ($5 + $6) }' "$out/hyperfine-chain.csv"
    echo
    echo "msgconvert then rg: $(wc -l < "$out/chain-found") distinct addresses from the" \
      "messages, $(comm -13 <("$cli" --read-documents folder "$out/msg" | sort -u) \
      "$out/chain-found" | wc -l) of them not among ours (a quoted-printable fragment such as %68tml.body@...)"
  fi
} > "$out/results.md"
cat "$out/results.md"
