#!/usr/bin/env bash
# Renders the program's icon, drawn once as SVG, into the fixed PNG sizes that desktops without
# an SVG loader, and small panels where a scaled vector blurs, look for. The PNGs are committed,
# so building needs no renderer; run this again after changing the SVG.
#
# Usage: tools/make-icons.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
icons=$here/packaging/icons/hicolor
name=example.orvandel.tessarine
svg=$icons/scalable/apps/$name.svg

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "make-icons: rsvg-convert not found; install the librsvg2-bin package" >&2
  exit 1
fi

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$icons/${size}x${size}/apps/$name.png" "$svg"
done
