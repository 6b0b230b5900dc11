#!/usr/bin/env bash
# Installs the package into a freshly bootstrapped Debian 12 (minbase: nothing but what apt
# brings for the package's Depends and Recommends) and runs both programs there: the command
# line on text and on every FILE given (with --read-documents, e.g. a PDF, to show that the
# readers need no display), the window on the offscreen platform. This proves that the package
# declares everything it needs, which a build machine with every -dev package installed cannot.
#
#   sudo packaging/fresh-install-check.sh build/tessarine_1.2.0.0_amd64.deb [FILE...]
#
# Needs root, debootstrap and the Debian mirror (it is a packager's check, not a CI test: the
# tests never use the network). Leaves nothing behind.
set -euo pipefail
deb=$(realpath "${1:?usage: $0 PACKAGE.deb [FILE...]}")
shift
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
mkdir -p "$root/check"
cp "$deb" "$root/check/"
for file in "$@"; do cp "$file" "$root/check/"; done

chroot "$root" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q /check/*.deb >/check/apt.log 2>&1 || { tail -20 /check/apt.log; exit 1; }
  [ "$(echo "write to Bob@Example.com today" | tessarine-cli text)" = Bob@Example.com ]
  for file in /check/*; do
    case $file in *.deb | *.log) continue ;; esac
    echo "${file#/check/}: $(tessarine-cli --read-documents file "$file" | wc -l) addresses"
  done
  if ldd /usr/bin/tessarine /usr/bin/tessarine-cli /usr/libexec/tessarine/tessarine-pdf-text | grep "not found"; then exit 1; fi
  # The window has no way to leave on its own: still running after five seconds on the offscreen
  # platform means it started (a missing plugin or library ends it at once).
  status=0
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$(mktemp -d) timeout 5 tessarine || status=$?
  [ "$status" = 124 ] || { echo "the window ended with status $status"; exit 1; }
  echo "installed with $(dpkg -l | grep -c ^ii) packages in all"
'
echo "fresh Debian 12: the package installs and both programs run"
