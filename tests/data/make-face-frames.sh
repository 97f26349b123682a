#!/usr/bin/env bash
# Remakes the face fixtures in this folder from the public-domain astronaut photograph that Debian's
# python3-skimage package ships: the package is downloaded and unpacked, nothing is installed.
# Usage: tests/data/make-face-frames.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-"$top/build"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && apt-get download python3-skimage >/dev/null)
dpkg-deb -x "$tmp"/python3-skimage_*.deb "$tmp/pkg"
photo=$(find "$tmp/pkg" -name astronaut.png | head -n 1)
[ -n "$photo" ] || { echo "astronaut.png not found in python3-skimage" >&2; exit 1; }

cmake --build "$build" --target pellix-make-face-frames >/dev/null
rm -rf "$here/dev-camera"
"$build/tests/data/pellix-make-face-frames" "$photo" "$here"
