// One continuous timeline over an input whose timestamps jump: HLS
// discontinuities (ad breaks, encoder restarts), timestamp jumps in a plain
// MPEG-TS stream and the 33-bit wrap of MPEG-TS timestamps.
#pragma once

#include <cstdint>
#include <map>

#include "base/ffmpeg.h"

namespace zorb {

// Everything after the demuxer (decoders, clocks, position, recording)
// takes timestamps as a timeline that never jumps, so the jumps are taken
// out where packets leave the demuxer: when an audio or video packet's
// timestamp lands beyond a bound from where its stream's last packet
// ended, a new timeline segment begins there, shifted to continue the one
// before. Stragglers of the segment before (packets of the other stream
// still on their way) keep that segment's shift. Read thread only.
class TimelineSegments {
public:
    // Forward gaps up to this long are the stream's own (a pause in the
    // sound, a slide show); beyond it no real stream goes without a packet.
    static constexpr int64_t kForwardBoundUs = 10 * AV_TIME_BASE;
    // Decode timestamps of one stream never go back; a little slack for
    // muxers that round.
    static constexpr int64_t kBackwardBoundUs = AV_TIME_BASE / 2;
    // Where the playlist marks a discontinuity, any jump beyond the length
    // of a frame or two is one.
    static constexpr int64_t kMarkedBoundUs = AV_TIME_BASE / 5;

    // Shifts pkt's timestamps onto the continuous timeline; true when it
    // began a new segment.
    bool place(AVPacket *pkt, const AVStream *st);
    // The playlist announced a discontinuity: the next jump, however small, is one.
    void expect_discontinuity() { marked_ = true; }
    // After a seek the input lands anywhere: where the streams go on is
    // where they land. Without discontinuities (none so far, none
    // announced: `announced`) the input's own timestamps are right; with
    // them, the landing is placed at `target_us` when the current shift puts
    // it further from there than a group of pictures reaches.
    void seeked(int64_t target_us, bool announced);
    // The seek read on from its landing and went back further to find a key
    // frame (demuxers that search by timestamp land anywhere): on an input
    // without discontinuities where the streams go on from there is no jump
    // either. With them, going back is judged as any other packet is, from
    // the placement of the first landing.
    void relanded(bool announced) {
        if (segments_ == 1 && !announced)
            next_us_.clear();
    }
    // How far the current segment is shifted.
    int64_t shift_us() const { return shift_us_; }
    int segments() const { return segments_; }

private:
    bool beyond(int64_t delta_us, bool marked) const;

    std::map<int, int64_t> next_us_;  // by stream: where its next packet should start
    int64_t shift_us_ = 0, previous_shift_us_ = 0;
    int64_t seek_target_us_ = AV_NOPTS_VALUE;
    int segments_ = 1;
    bool marked_ = false;
};

}  // namespace zorb
