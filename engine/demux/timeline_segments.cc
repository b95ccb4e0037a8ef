/*
 * Rewrites packet timestamps by a running shift in microseconds. Each audio or video packet is
 * compared with where its stream's last one ended; a jump either matches the previous shift or
 * sets a new one. A seek forgets those ends and may leave a target for the next timed packet to
 * settle.
 */
#include "demux/timeline_segments.h"

namespace zorb {
namespace {

int64_t to_us(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AV_TIME_BASE_Q); }

bool timed(const AVStream *st) {
    const AVMediaType type = st->codecpar->codec_type;
    return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

}  // namespace

bool TimelineSegments::beyond(int64_t delta_us, bool marked) const {
    if (marked)
        return delta_us > kMarkedBoundUs || delta_us < -kMarkedBoundUs;
    return delta_us > kForwardBoundUs || delta_us < -kBackwardBoundUs;
}

bool TimelineSegments::place(AVPacket *pkt, const AVStream *st) {
    const int64_t at = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    int64_t shift = shift_us_;
    bool began = false;
    if (at != AV_NOPTS_VALUE && timed(st)) {
        const int64_t raw_us = to_us(at, st->time_base);
        if (seek_target_us_ != AV_NOPTS_VALUE) {
            const int64_t off_us = raw_us + shift_us_ - seek_target_us_;
            if (off_us > kForwardBoundUs || off_us < -kForwardBoundUs) {
                // Landing at 5 s for a target of 60 s with no shift gives 55 s. Both shifts are
                // set alike, so no packet is matched to a shift from before the seek.
                previous_shift_us_ = shift_us_ = seek_target_us_ - raw_us;
                shift = shift_us_;
            }
            seek_target_us_ = AV_NOPTS_VALUE;
        }
        const auto next = next_us_.find(pkt->stream_index);
        if (next != next_us_.end() && beyond(raw_us + shift - next->second, marked_)) {
            // A straggler must fit the old shift within the tight marked bound, 0.2 s either way;
            // the current shift stays as it is.
            if (previous_shift_us_ != shift_us_ && !beyond(raw_us + previous_shift_us_ - next->second, true)) {
                shift = previous_shift_us_;
            } else {
                // The segment before ends where its last stream ends: the
                // other stream may be a little behind, and a gap of a few
                // milliseconds there is better than pictures or sound that
                // overlap what was played.
                int64_t end_us = next->second;
                for (const auto &entry : next_us_)
                    end_us = FFMAX(end_us, entry.second);
                previous_shift_us_ = shift_us_;
                // With ends at 30.00 s and 30.02 s, a packet at raw 2 s gets a shift of 28.02 s.
                shift = shift_us_ = end_us - raw_us;
                segments_++;
                marked_ = false;
                began = true;
            }
        }
        const int64_t duration_us = pkt->duration > 0 ? to_us(pkt->duration, st->time_base) : 0;
        // Without a duration, the next packet is expected at this one's own start.
        next_us_[pkt->stream_index] = raw_us + shift + duration_us;
    }
    if (shift != 0) {
        // Streams other than audio and video are moved by the current shift too, without being
        // checked for jumps.
        const int64_t delta = av_rescale_q(shift, AV_TIME_BASE_Q, st->time_base);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts += delta;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += delta;
    }
    return began;
}

void TimelineSegments::seeked(int64_t target_us, bool announced) {
    // With no ends stored, the first packet of each stream after the seek cannot count as a jump.
    next_us_.clear();
    marked_ = false;
    if (segments_ > 1 || announced)
        seek_target_us_ = target_us;
}

}  // namespace zorb
