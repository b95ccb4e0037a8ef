// Where a stream's sound ends when its container says so to the sample,
// past the encoder's padding in the last frame.
#pragma once

#include "base/ffmpeg.h"

namespace zorb {

// The end in seconds of the stream's time, or NAN when the container does
// not state it exactly. MP4 does (the edit list, to the sample when the
// movie's time scale allows), and FFmpeg's demuxer trims only the start.
// MP3 (LAME header) and Ogg (granule positions) are trimmed at both ends by
// FFmpeg already; FLAC and WAV have no padding.
double exact_audio_end(const AVFormatContext *ic, const AVStream *st);

// How many of a frame's `samples`, starting at `pts` seconds, come before `end`.
int samples_before_end(double pts, int samples, int sample_rate, double end);

}  // namespace zorb
