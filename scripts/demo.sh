#!/usr/bin/env bash
# Sets everything up, then plays a generated clip with zorbplay and keeps the
# frame that was on screen one second in.
#
#   scripts/demo.sh            headless, as CI and scripts see it
#   scripts/demo.sh --bar      with the progress bar (on a terminal)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
scripts/make-test-media.sh build/test-media

mode=--headless
[ "${1:-}" = "--bar" ] && mode=

snapshot=build/demo-snapshot.png
rm -f "$snapshot"
echo "== zorbplay build/test-media/av.mp4"
node js/bin/zorbplay.js $mode --meta --snapshot "$snapshot" --at 1000 build/test-media/av.mp4
echo "== snapshot: $PWD/$snapshot"
