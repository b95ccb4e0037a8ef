#!/usr/bin/env bash
# HLS figures of the engine against a loopback HTTP server: time to the first
# frame divided by the ffmpeg CLI opening the same playlist and decoding one
# frame, and the variant switch latency in segments. Prints figures and
# ratios, never a verdict.
#
#   bench/engine/hls_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to $ZORB_BUILD_DIR, else build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-${ZORB_BUILD_DIR:-build}}")
runs=${2:-5}
media=$build/test-media

cmake --build "$build" --target hls_bench >/dev/null
scripts/make-test-media.sh "$media"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$media" >/dev/null 2>&1 &
server=$!
trap 'kill "$server"' EXIT
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/hls-plain/index.m3u8" >/dev/null && break
  sleep 0.1
done
playlist=http://127.0.0.1:$port/hls-plain/index.m3u8
master=http://127.0.0.1:$port/hls-variants/master.m3u8

# Median wall time in ms of a command, over the runs.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start=$(date +%s%N)
    "$@"
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
ff() { ffmpeg -nostdin -hide_banner -loglevel error "$@"; }
ffmpeg_median=$(median_ms ff -i "$playlist" -frames:v 1 -f null -)

out=$("$build/bin/hls_bench" "$playlist" "$master" 1 "$runs" 2>/dev/null)
echo "$out"
first=$(awk '/^hls_first_frame_ms/ { print $2 }' <<<"$out")
echo "ffmpeg_open_and_one_frame_ms $ffmpeg_median"
# The CLI's figure includes starting its process; the engine's does not.
awk -v a="$first" -v b="$ffmpeg_median" 'BEGIN { printf "first_frame_ratio %.2f (engine / ffmpeg CLI)\n", a / b }'
