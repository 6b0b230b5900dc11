#!/usr/bin/env bash
# Installs the packages one after the other into a freshly bootstrapped Debian 12 (minbase:
# nothing but what apt brings for each package's Depends and Recommends) and runs the programs
# there. First tessarine-cli alone, as on a server: no X11, xcb or GL library may arrive with it,
# it reads plain text, an office document and every FILE given (with --read-documents), and for
# a PDF it says in one line that PDFs need tessarine-pdf. Then tessarine-pdf: the PDF is read.
# Then tessarine: the window starts on the offscreen platform. This proves that each package
# declares everything it needs, which a build machine with every -dev package installed cannot.
#
#   sudo packaging/fresh-install-check.sh build/tessarine-cli_1.2.0.0_amd64.deb \
#     build/tessarine-pdf_1.2.0.0_amd64.deb build/tessarine_1.2.0.0_amd64.deb [FILE...]
#
# Needs root, debootstrap, python3 and the Debian mirror (it is a packager's check, not a CI
# test: the tests never use the network). Leaves nothing behind.
set -euo pipefail
usage="usage: $0 TESSARINE-CLI.deb TESSARINE-PDF.deb TESSARINE.deb [FILE...]"
cli_deb=$(realpath "${1:?$usage}")
pdf_deb=$(realpath "${2:?$usage}")
window_deb=$(realpath "${3:?$usage}")
shift 3
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d)
chmod 755 "$root" # apt downloads as its own user
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/"
mkdir -p "$root/check/debs" "$root/check/files"
cp "$cli_deb" "$root/check/debs/tessarine-cli.deb"
cp "$pdf_deb" "$root/check/debs/tessarine-pdf.deb"
cp "$window_deb" "$root/check/debs/tessarine.deb"
for file in "$@"; do cp "$file" "$root/check/files/"; done

# An office document and a PDF of our own, each with one address in its text.
python3 - "$root/check/files" <<'PYTHON'
import sys, zipfile
folder = sys.argv[1]
with zipfile.ZipFile(folder + "/letter.docx", "w") as docx:
    docx.writestr("[Content_Types].xml",
        '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
        'content-types"><Override PartName="/word/document.xml" ContentType="application/'
        'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    docx.writestr("word/document.xml",
        '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/'
        'wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Office@Example.org</w:t></w:r>'
        '</w:p></w:body></w:document>')
stream = b"BT /F1 12 Tf 72 720 Td (Paper@Example.org) Tj ET"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(folder + "/paper.pdf", "wb").write(pdf)
PYTHON

chroot "$root" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  install() { apt-get install -y -q "/check/debs/$1.deb" >/check/apt.log 2>&1 || { tail -20 /check/apt.log; exit 1; }; }

  install tessarine-cli
  if dpkg -l | awk "/^ii/ { print \$2 }" | grep -E "^(libx11|libxcb|libgl1|libglx|libegl|libopengl|libqt6|libfontconfig|libharfbuzz)"; then
    echo "tessarine-cli brought the window-system libraries above"; exit 1
  fi
  if ldd /usr/bin/tessarine-cli /usr/libexec/tessarine/libtessarine-read*.so | grep "not found"; then exit 1; fi
  [ "$(echo "write to Bob@Example.com today" | tessarine-cli text)" = Bob@Example.com ]
  [ "$(tessarine-cli --read-documents file /check/files/letter.docx)" = Office@Example.org ]
  for file in /check/files/*; do
    echo "${file#/check/files/}: $(tessarine-cli --read-documents file "$file" 2>/dev/null | wc -l) addresses"
  done
  tessarine-cli --read-documents file /check/files/paper.pdf /check/files/paper.pdf 2>/check/err
  [ "$(cat /check/err)" = "tessarine-cli: PDF files cannot be read: their page process tessarine-pdf-text is missing or does not start (install the package tessarine-pdf)" ] ||
    { echo "without tessarine-pdf, a PDF gave: $(cat /check/err)"; exit 1; }
  echo "tessarine-cli alone: $(dpkg -l | grep -c ^ii) packages in all, no window system; PDFs named once"

  install tessarine-pdf
  [ "$(tessarine-cli --read-documents file /check/files/paper.pdf 2>&1)" = Paper@Example.org ] ||
    { echo "with tessarine-pdf the PDF still gave no address"; exit 1; }

  install tessarine
  if ldd /usr/bin/tessarine /usr/libexec/tessarine/tessarine-pdf-text | grep "not found"; then exit 1; fi
  # The window has no way to leave on its own: still running after five seconds on the offscreen
  # platform means it started (a missing plugin or library ends it at once).
  status=0
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) timeout 5 tessarine || status=$?
  [ "$status" = 124 ] || { echo "the window ended with status $status"; exit 1; }
  echo "installed with $(dpkg -l | grep -c ^ii) packages in all"
'
echo "fresh Debian 12: tessarine-cli alone runs without a window system, then tessarine-pdf reads PDFs, then the window starts"
