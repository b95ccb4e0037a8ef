/*
 * Looks up the media time of a device frame in a queue of spans; add() must be called in rising
 * frame order, since at() drops and searches from the front.
 */
#include "audio/audio_timeline.h"

#include <cmath>

namespace zorb {

void AudioTimeline::add(int64_t first_frame, int frames, double pts, double seconds_per_frame, int serial) {
    spans_.push_back(Span{first_frame, frames, pts, seconds_per_frame, serial});
}

bool AudioTimeline::at(int64_t frame, Point *out) {
    while (spans_.size() > 1 && spans_[1].first <= frame)
        spans_.pop_front();
    if (spans_.empty() || spans_.front().first > frame)
        return false;
    const Span &s = spans_.front();
    const int64_t into = frame - s.first;
    // In a span of 480 frames from 1000, frame 1240 lies 240 steps past pts, and frame 1500 stays
    // at the end.
    out->pts = into < s.frames ? s.pts + into * s.seconds_per_frame : s.end();
    out->serial = s.serial;
    out->after_end = spans_.size() == 1 && into >= s.frames;
    out->limit = s.end();
    for (const Span &later : spans_)
        if (later.serial == s.serial)
            out->limit = later.end();
    return true;
}

}  // namespace zorb
