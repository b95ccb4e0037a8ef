#!/usr/bin/env bash
# Runs the benchmarks and prints one line per figure: ours, the baseline,
# their ratio and the target. A measurement, not a test: it is no part of
# `make test` and fails only when something cannot run.
#
#   bench/run.sh [position] [pump] [untimed] [realtime] [startup] [feed] [avsync] [yuv] [gapless]
#
# With no argument, every figure. ZORB_BUILD_DIR picks the build (default
# build/; an existing build keeps the source tree it was configured from),
# ZORB_BENCH_RUNS the runs per figure (default 3), ZORB_BENCH_MEDIA where the
# clips go (default <build>/bench-media).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${ZORB_BUILD_DIR:-$root/build}")
runs=${ZORB_BENCH_RUNS:-3}
media=$(realpath -m "${ZORB_BENCH_MEDIA:-$build/bench-media}")
tools=$build/bench
selected="$*"
want() { [ -z "$selected" ] || [[ " $selected " == *" $1 "* ]]; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/setup.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target \
  zorbplayer zorbplayer_napi zorbplayer_audio_napi zorb_host \
  zorb_bench_noop zorb_bench_addon zorb_test_engine_addon window_cpu >/dev/null
mkdir -p "$tools"

# The in-process FFmpeg floor lives outside the repository, next to it, as in
# CI's checkout; it is built from there and never copied in.
avfloor_src=$root/../shared/bench/avfloor.cc
if [ ! -x "$tools/avfloor" ] || [ "$avfloor_src" -nt "$tools/avfloor" ]; then
  # shellcheck disable=SC2046
  g++ -O2 -o "$tools/avfloor" "$avfloor_src" \
    $(pkg-config --cflags --libs libavformat libavcodec libswscale libavutil)
fi
if [ ! -x "$tools/rusage_run" ] || [ bench/engine/rusage_run.cc -nt "$tools/rusage_run" ]; then
  g++ -O2 -o "$tools/rusage_run" bench/engine/rusage_run.cc
fi
if [ ! -x "$tools/thread_floor" ] || [ bench/engine/thread_floor.cc -nt "$tools/thread_floor" ]; then
  # shellcheck disable=SC2046
  g++ -O2 -o "$tools/thread_floor" bench/engine/thread_floor.cc \
    $(pkg-config --cflags --libs libavformat libavcodec libswscale libavutil)
fi

scripts/make-bench-media.sh "$media"
export ZORB_BUILD_DIR=$build

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
  "$(ffmpeg -hide_banner -version | head -1 | cut -d' ' -f1-3), node $(node --version), runs $runs"
# The build's own source tree, which need not be this one.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "== engine and modules built from $(git -C "$source_dir" rev-parse --short HEAD)$(
    git -C "$source_dir" diff --quiet HEAD -- engine src platform || echo ' with local changes') in $source_dir"
fi

if want position; then
  node bench/modules/position.js "$media/720p.mp4"
fi
if want feed; then
  if [ ! -x "$tools/picture_floor" ] || [ bench/engine/picture_floor.cc -nt "$tools/picture_floor" ]; then
    # shellcheck disable=SC2046
    g++ -O2 -o "$tools/picture_floor" bench/engine/picture_floor.cc \
      $(pkg-config --cflags --libs libavformat libavcodec libavutil)
  fi
  node bench/engine/feed.js "$media" "$tools"
fi
if want pump; then
  LD_LIBRARY_PATH="$build/test-engine" node bench/modules/event_pump.js
fi
engine_figures=()
for name in untimed realtime startup; do
  if want "$name"; then engine_figures+=("$name"); fi
done
if ((${#engine_figures[@]})); then
  node bench/engine/figures.js "$media" "$tools" "$runs" "${engine_figures[@]}"
fi
output_figures=()
for name in avsync yuv; do
  if want "$name"; then output_figures+=("$name"); fi
done
if ((${#output_figures[@]})); then
  node bench/engine/output_figures.js "$media" "$tools" "$build/bin" "$runs" "${output_figures[@]}"
fi
if want gapless; then
  scripts/make-test-media.sh "$media" >/dev/null
  node bench/engine/gapless.js "$media" "$runs"
fi
echo "== load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
