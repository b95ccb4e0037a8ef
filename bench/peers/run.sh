#!/usr/bin/env bash
# zorbplay beside mpv and ffplay on the same clips, in windows of one X
# server: CPU time per second of media, peak memory, launch to first
# picture, dropped frames, how far the picture got from the sound, and the
# run's length against the clip's. A measurement, not a test, and no part of
# `make test`; it installs mpv (and what else is missing) with apt-get.
#
#   bench/peers/run.sh [loaded]
#
# ZORB_BUILD_DIR picks the build (default build/), ZORB_PEERS_ROUNDS the
# alternating rounds (default 3), ZORB_BENCH_MEDIA where the clips go
# (default <build>/bench-media); VIDEO_SECONDS and AUDIO_SECONDS their
# lengths (20 and 60). "loaded" plays the 4K clip with every core kept busy.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${ZORB_BUILD_DIR:-build}")
media=$(realpath -m "${ZORB_BENCH_MEDIA:-$build/bench-media}")/peers

missing=()
for package in mpv ffmpeg xvfb bsdutils; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target zorbplayer zorbplayer_napi zorbplayer_audio_napi zorb_host >/dev/null
mkdir -p "$build/bench"
g++ -O2 -o "$build/bench/rusage_run" bench/engine/rusage_run.cc
bench/peers/make-clips.sh "$media"

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(mpv --version | head -1 | cut -d' ' -f1-2), $(ffmpeg -hide_banner -version | head -1 | cut -d' ' -f1-3)"
ZORB_BUILD_DIR=$build node bench/peers/peers.js "$media" "$build/bench/rusage_run" "${ZORB_PEERS_ROUNDS:-3}" "${1:-}"
