#!/usr/bin/env bash
# Generates the small media clips the engine's tests play, into OUTDIR.
# Nothing here is committed: every clip is made from lavfi sources, so the
# tests never depend on files of unknown origin. A clip that already exists
# is kept, which makes repeated runs cheap.
set -euo pipefail

out=${1:?usage: make-test-media.sh OUTDIR}
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# What the tests check playback against; clips.json carries them to the tests.
clip_ms=2400       # the clips made from video_src and audio_src
long_ms=6000       # long.mp4
frame_rate=25
sample_rate=44100
late_video_ms=500  # where late-video.mp4's pictures start
short_audio_ms=900 # the sound of short-audio.mp4
second_rate=48000  # the second audio track of two-audio.mkv
seconds() { awk -v ms="$1" 'BEGIN { print ms / 1000 }'; }

video_src=(-f lavfi -i "testsrc2=size=320x240:rate=$frame_rate:duration=$(seconds $clip_ms)")
audio_src=(-f lavfi -i "sine=frequency=1000:sample_rate=$sample_rate:duration=$(seconds $clip_ms)")
# A key frame a second.
h264=(-c:v libx264 -profile:v high -preset veryfast -pix_fmt yuv420p -g $frame_rate)
aac=(-c:a aac -b:a 96k -ac 2)

make() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  "$@" "$out/.$name.tmp.${name##*.}"
  mv "$out/.$name.tmp.${name##*.}" "$out/$name"
}

# The moov box is written last (no faststart), so a truncated copy loses it.
make av.mp4 ff "${video_src[@]}" "${audio_src[@]}" "${h264[@]}" "${aac[@]}" -shortest
make video.mp4 ff "${video_src[@]}" "${h264[@]}"
make audio.m4a ff "${audio_src[@]}" "${aac[@]}"
# Sound from 0 s, pictures from 0.5 s: a cover is not the start of the sound.
make late-video.mp4 ff -itsoffset "$(seconds $late_video_ms)" -i "$out/video.mp4" -i "$out/audio.m4a" -map 0:v -map 1:a -c copy
# Constant bit rate without a frame count: the duration comes from the file's size.
make audio.mp3 ff "${audio_src[@]}" -c:a libmp3lame -b:a 64k -write_xing 0
# The sound ends a second and a half before the picture.
make short-audio.mp4 ff "${video_src[@]}" -f lavfi -i "sine=frequency=1000:sample_rate=$sample_rate:duration=$(seconds $short_audio_ms)" \
  "${h264[@]}" "${aac[@]}"
make two-audio.mkv ff "${video_src[@]}" "${audio_src[@]}" \
  -f lavfi -i "sine=frequency=440:sample_rate=$second_rate:duration=$(seconds $clip_ms)" \
  -map 0:v -map 1:a -map 2:a "${h264[@]}" "${aac[@]}" \
  -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra -metadata:s:a:1 title=Second
make two-video.mkv ff "${video_src[@]}" -f lavfi -i "testsrc=size=160x120:rate=25:duration=$(seconds $clip_ms)" \
  -map 0:v -map 1:v "${h264[@]}"
# Each picture may refer to any of the 16 before it: the decoder keeps
# pictures as references long after they were shown.
make many-refs.mp4 ff "${video_src[@]}" "${h264[@]}" -x264-params ref=16:bframes=0
# Chroma at full resolution: no 4:2:0 window takes these pictures as decoded.
make yuv444.mp4 ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=0.4" -c:v libx264 -preset veryfast \
  -pix_fmt yuv444p
# The display matrix is only written when remuxing, not when encoding.
make rotated.mp4 ff -i "$out/video.mp4" -c copy -metadata:s:v:0 rotate=90
make sar.mp4 ff "${video_src[@]}" "${h264[@]}" -vf setsar=4/3

# MPEG-TS, as an HLS segment.
make av.ts ff -i "$out/av.mp4" -c copy -bsf:v h264_mp4toannexb -f mpegts

truncate_copy() { head -c 60000 "$out/av.mp4" >"$1"; }
make truncated.mp4 truncate_copy

# Cut inside a frame: the last FLAC frame fails to decode, and with frame
# threads the failure only comes out while the decoder drains at the end.
make audio.flac ff "${audio_src[@]}" -c:a flac
truncate_flac() { head -c 23552 "$out/audio.flac" >"$1"; }
make truncated.flac truncate_flac

# Garbage over the start of the file: the box structure is unreadable.
corrupt_header() { cp "$out/av.mp4" "$1"; head -c 4096 /dev/urandom | dd of="$1" conv=notrunc status=none; }
make corrupt-header.mp4 corrupt_header

# Garbage in the middle of the coded data: damaged packets, intact structure.
corrupt_middle() {
  cp "$out/av.mp4" "$1"
  head -c 8192 /dev/urandom | dd of="$1" bs=1 seek=90000 conv=notrunc status=none
}
make corrupt-middle.mp4 corrupt_middle

# A stream whose codec tag no decoder claims.
unknown_codec() {
  ff -f lavfi -i "testsrc2=size=64x48:duration=1" -c:v mpeg4 -f avi "$1"
  perl -0777 -pi -e 's/FMP4/ZZZZ/g' "$1"
}
make unknown-codec.avi unknown_codec

no_stream() { printf '1\n00:00:00,000 --> 00:00:01,000\nonly text\n' >"$1"; }
make text-only.srt no_stream

# Timed text: the same two cues (0.3-0.9 s, 1.2-1.8 s) in every format, each
# with the formatting its format has.
subs_srt() {
  printf '1\n00:00:00,300 --> 00:00:00,900\n<i>Première</i> ligne\nseconde ligne\n\n2\n00:00:01,200 --> 00:00:01,800\n<b>deux</b>\n\n' >"$1"
}
make subs.srt subs_srt
subs_vtt() {
  printf 'WEBVTT\n\n00:00:00.300 --> 00:00:00.900\n<i>Première</i> ligne\nseconde ligne\n\n00:00:01.200 --> 00:00:01.800\n<b>deux</b>\n' >"$1"
}
make subs.vtt subs_vtt
subs_ass() {
  printf '%s\n' '[Script Info]' 'ScriptType: v4.00+' '' '[V4+ Styles]' \
    'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding' \
    'Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1' '' \
    '[Events]' 'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text' \
    'Dialogue: 0,0:00:00.30,0:00:00.90,Default,,0,0,0,,{\i1}Première{\i0} ligne\Nseconde ligne' \
    'Dialogue: 0,0:00:01.20,0:00:01.80,Default,,0,0,0,,{\b1}deux{\b0}' >"$1"
}
make subs.ass subs_ass
make latin1.srt sh -c 'iconv -f UTF-8 -t LATIN1 "$0" >"$1"' "$out/subs.srt"
make utf16.srt sh -c '{ printf "\377\376"; iconv -f UTF-8 -t UTF-16LE "$0"; } >"$1"' "$out/subs.srt"
make subs.mp4 ff -i "$out/video.mp4" -i "$out/subs.srt" -map 0:v -map 1 -c:v copy -c:s mov_text
make subs.mkv ff -i "$out/video.mp4" -i "$out/subs.srt" -i "$out/subs.ass" -map 0:v -map 1 -map 2 \
  -c:v copy -c:s:0 srt -c:s:1 ass

# SEI user data: libx264 writes its own message; the bitstream filter adds one.
make sei.mp4 ff "${video_src[@]}" "${h264[@]}" \
  -bsf:v "h264_metadata=sei_user_data=086f3693-b7b3-4f2c-9653-21492feee5b8+zorb-sei-payload"
if ffmpeg -hide_banner -encoders 2>/dev/null | grep libx265 >/dev/null; then
  make sei-hevc.mp4 ff "${video_src[@]}" -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -tag:v hvc1
fi

# Long enough for a recording to cover several key frames (one a second).
make long.mp4 ff -f lavfi -i "testsrc2=size=320x240:rate=$frame_rate:duration=$(seconds $long_ms)" \
  -f lavfi -i "sine=frequency=1000:sample_rate=$sample_rate:duration=$(seconds $long_ms)" "${h264[@]}" "${aac[@]}" -shortest

# One short clip per codec, the seeds of the robustness suite's corrupted
# copies (tests/robustness/corrupt): small, so that each mutant plays quickly
# under the sanitizers.
seed_video=(-f lavfi -i "testsrc2=size=128x96:rate=25:duration=1")
seed_audio=(-f lavfi -i "sine=frequency=660:sample_rate=48000:duration=1")
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
have_encoder() { [[ $encoders == *" $1 "* ]]; }
make seed-h264-aac.mp4 ff "${seed_video[@]}" "${seed_audio[@]}" "${h264[@]}" "${aac[@]}" -shortest
make seed-h264.ts ff -i "$out/seed-h264-aac.mp4" -c copy -bsf:v h264_mp4toannexb -f mpegts
if have_encoder libx265; then
  make seed-hevc.mp4 ff "${seed_video[@]}" -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p -tag:v hvc1
fi
if have_encoder libvpx-vp9; then
  make seed-vp9-opus.webm ff "${seed_video[@]}" "${seed_audio[@]}" -c:v libvpx-vp9 -deadline realtime -b:v 200k \
    -c:a libopus -b:a 48k -shortest
  make seed-vp9.mp4 ff "${seed_video[@]}" -c:v libvpx-vp9 -deadline realtime -b:v 200k
fi
if have_encoder libaom-av1; then
  make seed-av1.mp4 ff "${seed_video[@]}" -c:v libaom-av1 -cpu-used 8 -usage realtime -b:v 100k
fi
make seed-aac.m4a ff "${seed_audio[@]}" "${aac[@]}"
if have_encoder libmp3lame; then
  make seed-audio.mp3 ff "${seed_audio[@]}" -c:a libmp3lame -b:a 64k
fi
if have_encoder libopus; then
  make seed-opus.ogg ff "${seed_audio[@]}" -c:a libopus -b:a 48k
fi
make seed-audio.flac ff "${seed_audio[@]}" -c:a flac
make seed-subs.mkv ff -i "$out/seed-h264-aac.mp4" -i "$out/subs.srt" -i "$out/subs.ass" -map 0 -map 1 -map 2 \
  -c:v copy -c:a copy -c:s:0 srt -c:s:1 ass
make seed-subs.mp4 ff -i "$out/seed-h264-aac.mp4" -i "$out/subs.srt" -map 0 -map 1 -c:v copy -c:a copy -c:s mov_text

# HLS sets, each a directory the tests' HTTP server serves: one-second
# segments of av.ts, plain and AES-128 (key URI "key.bin", key bytes 00..0f),
# and a master playlist of two variants (320x240, 160x120) of a 4 s clip.
hls_set() {
  local dir=$out/$1; shift
  [ -e "$dir/.done" ] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  "$@" "$dir"
  touch "$dir/.done"
}
hls_args=(-c copy -f hls -hls_time 1 -hls_list_size 0)
hls_plain() { ff -i "$out/av.ts" "${hls_args[@]}" -hls_segment_filename "$1/seg%d.ts" "$1/index.m3u8"; }
hls_aes() {
  printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' >"$1/key.bin"
  printf 'key.bin\n%s\n' "$1/key.bin" >"$1/.keyinfo"
  ff -i "$out/av.ts" "${hls_args[@]}" -hls_key_info_file "$1/.keyinfo" -hls_segment_filename "$1/seg%d.ts" "$1/index.m3u8"
  rm "$1/.keyinfo"
}
hls_fmp4() {
  ff -i "$out/av.mp4" "${hls_args[@]}" -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4 \
    -hls_segment_filename "$1/seg%d.m4s" "$1/index.m3u8"
}
hls_variants() {
  ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" -f lavfi -i "sine=sample_rate=44100:duration=4" \
    -filter_complex '[0:v]split=2[a][b];[b]scale=160:120[c]' -map '[a]' -map '[c]' -map 1:a -map 1:a \
    "${h264[@]}" -b:v:0 400k -b:v:1 150k -c:a aac -b:a 64k -f hls -hls_time 1 -hls_list_size 0 \
    -master_pl_name master.m3u8 -var_stream_map 'v:0,a:0 v:1,a:1' -hls_segment_filename "$1/v%v_%d.ts" "$1/v%v.m3u8"
}
# av.ts with its timestamps moved: 5 s, 1000 s and 2000 s on (what follows
# an EXT-X-DISCONTINUITY of an ad break), and to 0.5 s before the 33-bit
# MPEG-TS timestamps wrap (2^33 / 90 kHz = 95443.7 s).
make av-5.ts ff -i "$out/av.ts" -c copy -output_ts_offset 5 -f mpegts
make av-1000.ts ff -i "$out/av.ts" -c copy -output_ts_offset 1000 -f mpegts
make av-2000.ts ff -i "$out/av.ts" -c copy -output_ts_offset 2000 -f mpegts
make av-wrap.ts ff -i "$out/av.ts" -c copy -output_ts_offset 95441.8 -f mpegts
hls_set hls-plain hls_plain
hls_set hls-fmp4 hls_fmp4
hls_set hls-aes hls_aes
hls_set hls-variants hls_variants
# av-wrap.ts cut into three segments at TS packet boundaries (the muxers
# put the timestamps back at the start): the wrap comes inside the first.
hls_wrap() {
  local third=$(($(stat -c %s "$out/av-wrap.ts") / 188 / 3))
  for i in 0 1 2; do
    dd if="$out/av-wrap.ts" of="$1/seg$i.ts" bs=188 skip=$((i * third)) $([ $i = 2 ] || echo count=$third) status=none
  done
  printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n' >"$1/index.m3u8"
  printf '#EXTINF:0.8,\nseg%d.ts\n' 0 1 2 >>"$1/index.m3u8"
  printf '#EXT-X-ENDLIST\n' >>"$1/index.m3u8"
}
hls_set hls-wrap hls_wrap
# Forty one-second segments of one clip, which the tests serve as a live
# playlist that grows with their clock.
hls_live() {
  ff -f lavfi -i "testsrc2=size=160x120:rate=$frame_rate:duration=40" -f lavfi -i "sine=sample_rate=$sample_rate:duration=40" \
    "${h264[@]}" -c:a aac -b:a 32k -ac 2 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename "$1/seg%d.ts" "$1/index.m3u8"
}
hls_set hls-live hls_live

# Recording sources: each container and codec pair a recording copies from,
# small and short, a key frame a second unless said otherwise.
small_video=(-f lavfi -i "testsrc2=size=160x120:rate=25:duration=$(seconds $clip_ms)")
opus_audio=(-f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=$(seconds $clip_ms)" -c:a libopus -b:a 32k)
make hevc-opus.mkv ff "${small_video[@]}" "${opus_audio[@]}" -c:v libx265 -pix_fmt yuv420p \
  -x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0
make vp9-opus.webm ff "${small_video[@]}" "${opus_audio[@]}" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
  -g 25 -b:v 100k
# Key frames 3 s apart: a recording started between two goes back to the first.
make sparse-keys.mp4 ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=7" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=7" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -g 75 -keyint_min 75 -sc_threshold 0 "${aac[@]}" -shortest
# Codecs fragmented MP4 cannot hold: VP8, and PCM.
make vp8-vorbis.webm ff -f lavfi -i "testsrc2=size=64x48:rate=25:duration=$(seconds $clip_ms)" \
  -f lavfi -i "sine=sample_rate=48000:duration=$(seconds $clip_ms)" -c:v libvpx -deadline realtime -c:a libvorbis
make pcm.wav ff -f lavfi -i "sine=frequency=1000:sample_rate=22050:duration=$(seconds $clip_ms)" -c:a pcm_s16le

# ADTS AAC for an internet-radio stream with ICY metadata.
make radio.aac ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -c:a aac -b:a 64k -f adts

# Container tags, the same in ID3v2.3 (non-ASCII text goes in as UTF-16), MP4
# atoms and Matroska tags (which ffmpeg writes with upper-case keys).
tag_audio=(-f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1")
tags=(-metadata 'title=Nuit "blanche"' -metadata 'artist=Zoë Ångström' -metadata 'album=字幕 \ Album'
  -metadata genre=Ambient -metadata date=2024 -metadata track=3/12 -metadata 'comment=first line
second line')
make tags.mp3 ff "${tag_audio[@]}" -c:a libmp3lame -b:a 32k -id3v2_version 3 "${tags[@]}"
make tags.mp4 ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" "${tag_audio[@]}" \
  "${h264[@]}" "${aac[@]}" "${tags[@]}"
make tags.mkv ff "${tag_audio[@]}" "${aac[@]}" "${tags[@]}"

# A sine sweep cut into files per codec, for media items joined without a gap.
"$(dirname "$0")/make-sweep-media.sh" "$out"

# Media items with pictures to join: each one colour (red, lime, blue) with
# sound throughout, of lengths that differ, whole frames each.
join_ms=(1000 600 800)
join_colors=(red lime blue)
join_item() { # colour seconds out
  ff -f lavfi -i "color=c=$1:size=160x120:rate=$frame_rate:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=$sample_rate:duration=$2" "${h264[@]}" "${aac[@]}" "$3"
}
for i in 0 1 2; do
  make "join-$i.mp4" join_item "${join_colors[i]}" "$(seconds "${join_ms[i]}")"
done

# The clips' facts, written on every run (a clip kept from an earlier run was
# made from the same numbers), one line a clip, each fact a whole number.
clip() { # name fact=value...
  local name=$1 facts="" fact
  shift
  for fact in "$@"; do facts+="${facts:+, }\"${fact%%=*}\": ${fact#*=}"; done
  printf '  "%s": { %s }' "$name" "$facts"
}
pictures() { # duration_ms
  echo "frame_rate=$frame_rate frames=$(($1 * frame_rate / 1000)) key_frame_ms=1000"
}
# What the muxer made of a clip rather than what it was made from: MPEG-TS
# keeps the sound's priming, so av.ts lasts a little longer than av.mp4; an
# MP3 without a frame count lasts what its size says at its bit rate.
probed_ms() {
  ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/$1" | awk '{ printf "%d", $1 * 1000 + 0.5 }'
}
probed() { # clip stream_entry
  ffprobe -v error -select_streams a:0 -show_entries "stream=$2" -of csv=p=0 "$out/$1"
}
{
  echo '{'
  clip av.mp4 duration_ms=$clip_ms $(pictures $clip_ms) sample_rate=$sample_rate; echo ','
  clip video.mp4 duration_ms=$clip_ms $(pictures $clip_ms); echo ','
  clip audio.m4a duration_ms=$clip_ms sample_rate=$sample_rate; echo ','
  clip long.mp4 duration_ms=$long_ms $(pictures $long_ms) sample_rate=$sample_rate; echo ','
  clip av.ts duration_ms="$(probed_ms av.ts)" $(pictures $clip_ms) sample_rate=$sample_rate; echo ','
  clip late-video.mp4 duration_ms=$((late_video_ms + clip_ms)) video_start_ms=$late_video_ms audio_ms=$clip_ms \
    sample_rate=$sample_rate; echo ','
  clip short-audio.mp4 duration_ms=$clip_ms $(pictures $clip_ms) audio_ms=$short_audio_ms sample_rate=$sample_rate
  echo ','
  clip audio.mp3 duration_ms="$(probed_ms audio.mp3)" sample_rate=$sample_rate; echo ','
  clip two-audio.mkv duration_ms=$clip_ms $(pictures $clip_ms) sample_rate=$sample_rate second_sample_rate=$second_rate
  echo ','
  for i in 0 1 2; do
    clip "join-$i.mp4" duration_ms="${join_ms[i]}" $(pictures "${join_ms[i]}") sample_rate=$sample_rate; echo ','
  done
  # make-sweep-media.sh's sweep, before it is cut.
  clip sweep.wav duration_ms="$(probed_ms sweep.wav)" sample_rate="$(probed sweep.wav sample_rate)" \
    samples="$(probed sweep.wav duration_ts)"
  echo
  echo '}'
} >"$out/.clips.json.tmp"
mv "$out/.clips.json.tmp" "$out/clips.json"
