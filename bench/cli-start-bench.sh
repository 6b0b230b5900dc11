#!/usr/bin/env bash
# What tessarine-cli costs before and around the work: its start against ripgrep's, one large
# plain file against `cat FILE > /dev/null` (time and peak memory), and a small mixed tree of
# text and documents on the default threads against -j 1. Every comparison is one hyperfine
# invocation, side by side, with the load average printed beside it: the machine may be shared.
#
#   bench/cli-start-bench.sh [BUILD_DIR]     (default build-bench, configured as Release)
#
# Environment: BENCH_RUNS (timed runs for the large commands, default 5); BASELINE_CLI, another
# build's tessarine-cli to time beside this one on the first file of each kind. Writes under
# bench/out/cli-start/ (ignored by git); the real corpus of bench/run.sh is reused when it is
# there. Needs hyperfine, GNU time and python3; valgrind, when installed, adds instruction counts.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build-bench}
runs=${BENCH_RUNS:-5}
out=bench/out/cli-start
mkdir -p "$out"
say() { printf '== %s\n' "$*" >&2; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build (Release)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j 2 --target tessarine-cli tessarine-read tessarine-pdf-text \
  tessarine_data >&2
data=$build/bin
cli=$build/bin/tessarine-cli

# ---- inputs ------------------------------------------------------------------------------------

# Real text: the corpus of bench/run.sh when it has been made, else the text files and
# manual pages under /usr/share and the headers under /usr/include; repeated to each size.
real=bench/out/usr-share-doc.txt
if [ ! -s "$real" ]; then
  real=$out/real-text.txt
  if [ ! -s "$real" ]; then
    say "real text: collecting"
    { find /usr/share/doc /usr/share/man -type f -name '*.gz' -print0 | xargs -0 -r zcat 2>/dev/null
      find /usr/share/doc /usr/include -type f \( -name '*.txt' -o -name '*.h' -o -name '*.html' \
        -o -name 'README*' \) -print0 | xargs -0 -r cat 2>/dev/null; } | tr -d '\000' >"$real"
  fi
fi
one_line=$out/one-line.txt
echo "write to someone@example.com today" >"$one_line"
sized() { # FILE BYTES: the real text repeated to exactly BYTES
  [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ] && return
  while cat "$real"; do :; done | head -c "$2" >"$1" || true
}
mb100=$out/plain-100MB.txt
mb313=$out/plain-313MB.txt
sized "$mb100" 100000000
sized "$mb313" 313000000

# The small mixed tree: 100 MB of text in 200 parts, and 60 folders that each hold a mail with
# quoted-printable and one with base64 parts, an mbox, DOCX, XLSX, ODT, PDF, ZIP, TAR.GZ, GZ,
# HTML and a text.
tree=$out/mixed-tree
if [ ! -f "$tree.done" ]; then
  say "mixed tree: generating"
  rm -rf "$tree"
  python3 - "$tree" "$mb100" <<'PYTHON'
import base64, gzip, io, os, quopri, sys, tarfile, zipfile
tree, text = sys.argv[1], sys.argv[2]
os.makedirs(tree)
with open(text, "rb") as source:
    for part in range(200):
        folder = os.path.join(tree, "parts-%02d" % (part % 20))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "part-%03d.txt" % part), "wb") as f:
            f.write(source.read(500000))

def pdf_with(line):
    stream = b"BT /F1 12 Tf 72 720 Td (%s) Tj ET" % line
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    pdf, offsets = bytearray(b"%PDF-1.4\n"), []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(pdf)
    pdf += b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(pdf)

def office(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in parts:
            z.writestr(name, body)

ooxml = "http://schemas.openxmlformats.org/"
for n in range(60):
    folder = os.path.join(tree, "documents-%02d" % n)
    os.makedirs(folder)
    who = lambda kind: "%s.%d@example.org" % (kind, n)
    body = ("Dear reader,\nwrite to %s about the plan.\n" % who("qp")) * 40
    with open(os.path.join(folder, "quoted.eml"), "wb") as f:
        f.write(b"From: a@example.com\nTo: b@example.com\nSubject: plan\nMIME-Version: 1.0\n"
                b"Content-Type: text/plain; charset=utf-8\n"
                b"Content-Transfer-Encoding: quoted-printable\n\n" + quopri.encodestring(body.encode()))
    encoded = base64.encodebytes(("Attached: %s\n" % who("b64") * 200).encode())
    with open(os.path.join(folder, "based.eml"), "wb") as f:
        f.write(b"From: a@example.com\nTo: b@example.com\nSubject: files\nMIME-Version: 1.0\n"
                b"Content-Type: multipart/mixed; boundary=XX\n\n--XX\nContent-Type: text/plain\n\n"
                b"see attached\n--XX\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                + encoded + b"--XX--\n")
    with open(os.path.join(folder, "box.mbox"), "wb") as f:
        for m in range(20):
            f.write(b"From sender@example.com Mon Jan  1 00:00:00 2024\nFrom: s@example.com\n"
                    b"Subject: %d\n\nreply to %s\n\n" % (m, who("mbox%d" % m).encode()))
    office(os.path.join(folder, "letter.docx"), [
        ("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="%spackage/2006/content-types">'
         '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
         'officedocument.wordprocessingml.document.main+xml"/></Types>' % ooxml),
        ("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="%swordprocessingml/2006/'
         'main"><w:body>%s</w:body></w:document>' % (ooxml, "<w:p><w:r><w:t>%s</w:t></w:r></w:p>"
                                                      % who("docx") * 50))])
    office(os.path.join(folder, "sheet.xlsx"), [
        ("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="%spackage/2006/content-types">'
         '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
         'officedocument.spreadsheetml.sheet.main+xml"/></Types>' % ooxml),
        ("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%sspreadsheetml/2006/main">'
         '<sheets><sheet name="a" sheetId="1"/></sheets></workbook>' % ooxml),
        ("xl/sharedStrings.xml", '<?xml version="1.0"?><sst xmlns="%sspreadsheetml/2006/main">'
         '<si><t>%s</t></si></sst>' % (ooxml, who("xlsx"))),
        ("xl/worksheets/sheet1.xml", '<?xml version="1.0"?><worksheet xmlns="%sspreadsheetml/2006/'
         'main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>'
         % ooxml)])
    with zipfile.ZipFile(os.path.join(folder, "notes.odt"), "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("content.xml", '<?xml version="1.0"?><office:document-content xmlns:office='
                   '"urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:'
                   'tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>%s</text:p>'
                   '</office:text></office:body></office:document-content>' % who("odt"))
    with open(os.path.join(folder, "paper.pdf"), "wb") as f:
        f.write(pdf_with(who("pdf").encode()))
    office(os.path.join(folder, "bundle.zip"), [("inner/readme.txt", "ask %s\n" % who("zip") * 100)])
    data = ("tar member for %s\n" % who("tar") * 100).encode()
    with tarfile.open(os.path.join(folder, "bundle.tar.gz"), "w:gz") as t:
        info = tarfile.TarInfo("member.txt")
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    with gzip.open(os.path.join(folder, "log.gz"), "wb") as f:
        f.write(("log line from %s\n" % who("gz") * 500).encode())
    with open(os.path.join(folder, "page.html"), "w") as f:
        f.write("<html><body>%s</body></html>\n" % ("<p>mail <a href='mailto:%s'>us</a></p>"
                                                    % who("html") * 30))
    with open(os.path.join(folder, "readme.txt"), "w") as f:
        f.write("plain %s\n" % who("txt") * 100)
PYTHON
  touch "$tree.done"
fi

# ---- measurements ------------------------------------------------------------------------------

peak_rss_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
ratio() { # JSON A B: mean of command A over mean of command B
  python3 -c 'import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("%.2f" % (r[sys.argv[2]] / r[sys.argv[3]]))' "$@"
}
cpu_ratio() { # JSON A B: user + system time of command A over that of B
  python3 -c 'import json, sys
r = {x["command"]: x["user"] + x["system"] for x in json.load(open(sys.argv[1]))["results"]}
print("%.2f" % (r[sys.argv[2]] / r[sys.argv[3]]))' "$@"
}
report=$out/results.md
: >"$report"
note() { printf '%s\n' "$*" | tee -a "$report" >&2; }

note "# tessarine-cli: start, large files, mixed tree ($(date -u +%FT%TZ), $(nproc) cores, $build)"
note ""
say "start"
note "- start, load before: $(load)"
hyperfine -N --warmup 20 --runs 300 --style basic --export-json "$out/start.json" \
  -n rg-version "rg --version" -n cli-version "$cli --version" \
  -n cli-one-line "$cli file $one_line" >&2
note "  - --version / rg --version: $(ratio "$out/start.json" cli-version rg-version)x wall," \
  "$(cpu_ratio "$out/start.json" cli-version rg-version)x CPU;" \
  "one-line file / rg --version: $(ratio "$out/start.json" cli-one-line rg-version)x wall," \
  "$(cpu_ratio "$out/start.json" cli-one-line rg-version)x CPU (load after: $(load))"
note "  - peak RSS KiB: rg --version $(peak_rss_kb rg --version)," \
  "tessarine-cli --version $(peak_rss_kb "$cli" --version), one-line file $(peak_rss_kb "$cli" file "$one_line")"
if command -v valgrind >/dev/null; then
  instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'; }
  note "  - instructions (callgrind): rg --version $(instructions rg --version)," \
    "tessarine-cli --version $(instructions "$cli" --version)," \
    "one-line file $(instructions "$cli" file "$one_line")"
fi

for file in "$mb100" "$mb313"; do
  name=$(basename "$file" .txt)
  say "$name"
  cat "$file" >/dev/null
  note "- $name, load before: $(load)"
  hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$out/$name.json" \
    -n cat "cat $file" -n cli "$cli file $file" >&2
  note "  - tessarine-cli / cat: $(ratio "$out/$name.json" cli cat)x wall," \
    "$(cpu_ratio "$out/$name.json" cli cat)x CPU (user + system);" \
    "peak RSS KiB: tessarine-cli $(peak_rss_kb "$cli" file "$file")," \
    "cat $(peak_rss_kb cat "$file") (load after: $(load))"
done

say "mixed tree"
note "- mixed tree ($(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB), load before: $(load)"
hyperfine -N --warmup 1 --runs "$runs" --style basic --export-json "$out/tree.json" \
  -n j1 "$cli --read-documents -j 1 folder $tree" \
  -n default "$cli --read-documents folder $tree" >&2
note "  - -j 1 / default threads: $(ratio "$out/tree.json" j1 default)x wall," \
  "CPU: default $(cpu_ratio "$out/tree.json" default j1)x of -j 1 (load after: $(load))"
cmp <("$cli" --read-documents -j 1 folder "$tree") <("$cli" --read-documents folder "$tree") &&
  note "  - same output on both"

# The first file of each kind: what a run pays for the libraries of that kind's readers, against
# the read module alone (a text file with --read-documents) and against no module (plain text).
kinds=$out/kinds
if [ ! -f "$kinds.done" ]; then
  rm -rf "$kinds" && mkdir -p "$kinds"
  python3 - "$kinds" "$tree/documents-00" <<'PYTHON'
import os, shutil, sqlite3, sys
kinds, documents = sys.argv[1], sys.argv[2]
for name in ["readme.txt", "page.html", "quoted.eml", "letter.docx", "paper.pdf", "bundle.tar.gz"]:
    shutil.copy(os.path.join(documents, name), kinds)
db = sqlite3.connect(os.path.join(kinds, "contacts.sqlite"))
db.execute("create table people (name, mail)")
db.execute("insert into people values ('Ann', 'ann@example.org')")
db.commit()
PYTHON
  touch "$kinds.done"
fi
say "first file of each kind"
note "- the first file of each kind, one run each (ms, wall / CPU), load before: $(load)"
kind_args=(-n "plain text" "$cli --data-dir $data file $kinds/readme.txt")
for file in readme.txt page.html quoted.eml letter.docx paper.pdf bundle.tar.gz contacts.sqlite; do
  kind_args+=(-n "$file" "$cli --data-dir $data --read-documents file $kinds/$file")
  [ -n "${BASELINE_CLI:-}" ] &&
    kind_args+=(-n "baseline $file" "$BASELINE_CLI --data-dir $data --read-documents file $kinds/$file")
done
hyperfine -N --warmup 3 --runs 30 --style basic --export-json "$out/kinds.json" "${kind_args[@]}" >&2
python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("  - %s: %.1f / %.1f" % (r["command"], r["mean"] * 1e3, (r["user"] + r["system"]) * 1e3))' \
  "$out/kinds.json" | tee -a "$report" >&2
note "  (load after: $(load))"
