#!/usr/bin/env bash
# Generates the clips the engine benchmarks play, into OUTDIR: 60 s of H.264
# (High, 30 fps, a key frame every 60 frames, no scene-cut key frames, so every
# seek lands the same distance from its key frame) with stereo AAC, in 720p and
# 1080p; and a clip for the A/V offset. Made from lavfi sources, never
# committed; a clip that exists is kept.
#
#   scripts/make-bench-media.sh OUTDIR
set -euo pipefail

out=${1:?usage: make-bench-media.sh OUTDIR}
mkdir -p "$out"

# Bit rates of the order of a streaming service's, so that the decoder works
# as hard as it would on real content rather than on a nearly static pattern.
make() {
  local name=$1 size=$2 rate=$3
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.$name.tmp.mp4"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=$size:rate=30:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
    -c:v libx264 -profile:v high -preset veryfast -pix_fmt yuv420p \
    -g 60 -keyint_min 60 -sc_threshold 0 -b:v "$rate" -maxrate "$rate" -bufsize "$rate" \
    -c:a aac -b:a 128k -ac 2 -shortest -movflags +faststart "$tmp"
  mv "$tmp" "$out/$name"
}

make 720p.mp4 1280x720 3M
make 1080p.mp4 1920x1080 6M

# A/V offset: black video with one white frame at each whole second, and
# silence with a 1 kHz beep of 50 ms starting at each whole second, 20 s.
# The beep is computed per sample (a filter's enable switches per frame of
# 1024 samples, which would start beeps up to 21 ms late). The sound is PCM,
# so no encoder delay or priming can shift it: whatever offset is measured
# is the player's. The picture is H.264 as usual.
sync_clip() {
  local name=$1
  [ -s "$out/$name" ] && return 0
  local tmp="$out/.$name.tmp.mkv"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=black:size=320x240:rate=30:duration=20,drawbox=c=white:t=fill:enable='lt(mod(n,30),1)'" \
    -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.05),0.25*sin(2*PI*1000*t),0)':sample_rate=48000:duration=20" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 -c:a pcm_s16le -ac 2 "$tmp"
  mv "$tmp" "$out/$name"
}
sync_clip flash-beep.mkv
