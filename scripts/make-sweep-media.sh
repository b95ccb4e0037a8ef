#!/usr/bin/env bash
# Makes the clips media items are joined with, into OUTDIR: one continuous
# sine sweep (2 s, 48 kHz mono), sweep.wav, cut at exact samples into 2, 3
# and 10 files per codec, sweep/PARTS-I.EXT. Items played one after another
# must give back the sweep with no sample missing or added at the cuts; a
# chirp correlates with itself at one lag only, so an offset at a join shows
# as a number. A clip that already exists is kept.
set -euo pipefail

out=${1:?usage: make-sweep-media.sh OUTDIR}
mkdir -p "$out/sweep"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
make() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  local tmp=$out/$(dirname "$name")/.$(basename "$name").tmp.${name##*.}
  "$@" "$tmp"
  mv "$tmp" "$out/$name"
}

make sweep.wav ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(100*t+1975*t*t)):s=48000:d=2" -c:a pcm_s16le -bitexact
# MP4's edit list is in the movie's time scale: at the sample rate, its end
# is exact to the sample.
sweep_codecs=(mp3:"-c:a libmp3lame -b:a 128k" m4a:"-c:a aac -b:a 128k -movie_timescale 48000" aac:"-c:a aac -b:a 128k -f adts"
  opus:"-c:a libopus -b:a 96k" ogg:"-c:a libvorbis -q:a 6" flac:"-c:a flac" wav:"-c:a pcm_s16le")
for parts in 2 3 10; do
  for codec in "${sweep_codecs[@]}"; do
    ext=${codec%%:*}
    read -r -a args <<<"${codec#*:}"
    for ((i = 0; i < parts; i++)); do
      make "sweep/$parts-$i.$ext" ff -i "$out/sweep.wav" \
        -af "atrim=start_sample=$((96000 * i / parts)):end_sample=$((96000 * (i + 1) / parts)),asetpts=PTS-STARTPTS" "${args[@]}"
    done
  done
done
