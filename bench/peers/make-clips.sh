#!/usr/bin/env bash
# Generates the clips the peer benchmark plays into OUTDIR: H.264 1080p30
# and 4K30 with AAC, 1080p60 without sound, VP9 720p with Opus, and sound
# alone in FLAC and MP3. Video clips last VIDEO_SECONDS (default 20), the
# sound-only ones AUDIO_SECONDS (default 60). A clip that exists is kept.
#
#   bench/peers/make-clips.sh OUTDIR
set -euo pipefail

out=${1:?usage: make-clips.sh OUTDIR}
video_s=${VIDEO_SECONDS:-20}
audio_s=${AUDIO_SECONDS:-60}
mkdir -p "$out"

make() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$out/.tmp.$name"
  mv "$out/.tmp.$name" "$out/$name"
}

picture() { echo -f lavfi -i "testsrc2=size=$1:rate=$2:duration=$video_s"; }
sound() { echo -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$1"; }
# Bit rates of the order of a streaming service's.
h264() { echo -c:v libx264 -profile:v high -preset veryfast -pix_fmt yuv420p -g "$1" -b:v "$2" -maxrate "$2" -bufsize "$2"; }

# shellcheck disable=SC2046
make 1080p30.mp4 $(picture 1920x1080 30) $(sound "$video_s") $(h264 60 6M) -c:a aac -b:a 128k -ac 2 -shortest
# shellcheck disable=SC2046
make 1080p60.mp4 $(picture 1920x1080 60) $(h264 120 9M)
# shellcheck disable=SC2046
make 4k30.mp4 $(picture 3840x2160 30) $(sound "$video_s") $(h264 60 20M) -c:a aac -b:a 128k -ac 2 -shortest
# shellcheck disable=SC2046
make 720p-vp9.webm $(picture 1280x720 30) $(sound "$video_s") -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
  -b:v 2M -c:a libopus -b:a 96k -shortest
# shellcheck disable=SC2046
make 60s.flac $(sound "$audio_s") -c:a flac
# shellcheck disable=SC2046
make 60s.mp3 $(sound "$audio_s") -c:a libmp3lame -b:a 192k
