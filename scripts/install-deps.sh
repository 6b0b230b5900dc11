#!/usr/bin/env bash
# Installs, idempotently, every Debian package that building, testing and benchmarking
# Tessarine needs. Runs as root or through sudo; runs `apt-get update` only when something
# is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  # engine
  libpcre2-dev
  # window, settings, dialogs
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # HTTP and HTTPS
  libcurl4-openssl-dev libssl-dev ca-certificates
  # documents, mail and archives: MIME, archives and zip containers, HTML, XML, PDF text and
  # PDF objects (link targets), recognition
  libgmime-3.0-dev libarchive-dev libxml2-dev libexpat1-dev qt6-pdf-dev libqpdf-dev libmagic-dev
  libmagic-mgc
  # Outlook data files (.pst, .ost) and the in-memory handle they are read through
  libpff-dev libbfio-dev
  # databases (read-only)
  libsqlite3-dev
  # text in pictures: the recognition process links tesseract and leptonica; English data
  libtesseract-dev libleptonica-dev tesseract-ocr-eng
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev zlib1g-dev
  # tests: compound files written by an implementation other than ours
  libgsf-1-dev
  # fuzz targets (clang's libFuzzer and sanitizer runtimes); the unprivileged rows of the suites
  # run as a user of their own (runuser, useradd), reaching the build through an ACL
  clang libclang-rt-14-dev util-linux passwd acl python3
  # top-level-domain data source
  publicsuffix
  # benchmarks
  libbenchmark-dev hyperfine ripgrep time gzip bzip2 xz-utils
  # install, package and their validators; the README's partitioned scan; the icon renderer
  dpkg-dev binutils desktop-file-utils appstream man-db groff-base bash-completion parallel
  librsvg2-bin
  # the install test asks GIO which program opens a type
  libglib2.0-bin
  # tessarine-dask and its tests: Dask's scheduler and workers
  python3-distributed
  # yardsticks of the documents benchmark (never used by the product)
  poppler-utils unzip
  # yardstick of the OCR benchmark (never used by the product)
  tesseract-ocr
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}" >&2
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
