/*
 * Finds where an MP4 stream's sound stops and how many samples of a frame come before that point;
 * NAN from the first makes the second keep the whole frame.
 */
#include "audio/audio_end.h"

#include <cmath>
#include <cstring>

namespace zorb {

double exact_audio_end(const AVFormatContext *ic, const AVStream *st) {
    if (!ic->iformat || !strstr(ic->iformat->name, "mp4") || st->duration == AV_NOPTS_VALUE || st->duration <= 0)
        return NAN;
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    return (start + st->duration) * av_q2d(st->time_base);
}

int samples_before_end(double pts, int samples, int sample_rate, double end) {
    if (std::isnan(end) || std::isnan(pts))
        return samples;
    // With end 0.01 s after pts at 48000 Hz, 480 of 1024 samples remain.
    const long before = lround((end - pts) * sample_rate);
    return static_cast<int>(FFMAX(0, FFMIN(before, samples)));
}

}  // namespace zorb
