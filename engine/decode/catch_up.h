// How a video decoder that cannot keep up with its clock catches up, as
// players do: while the picture stays more than a couple of frames behind,
// frames that no other frame refers to are not decoded; when that is not
// enough and the picture is far behind, nothing but key frames is decoded
// until the next one. Pure logic, owned and called by one decoder thread.
#pragma once

#include "base/ffmpeg.h"

namespace zorb {

// How far the picture is behind its clock, as the presenter last judged it.
struct VideoLag {
    double late = NAN;  // seconds the frame judged was late by; <= 0 on time; NAN unknown
    double pts = NAN;   // that frame's time
};

class CatchUp {
public:
    // `frame_duration`: seconds between frames, 0 when unknown.
    explicit CatchUp(double frame_duration);

    // The frames to leave undecoded for the next packet (AVDISCARD_DEFAULT
    // for none), from the presenter's last judgement, the packet's time in
    // seconds (NAN unknown), whether it is a key frame, and the time now on
    // a monotonic clock in seconds.
    AVDiscard before_packet(const VideoLag &lag, double pts, bool key, double now);

    // A new serial (a seek, a loop): lateness is judged afresh.
    void reset();

    // Whether a packet after `pts` was sent with frames to leave undecoded:
    // then the frames missing between the picture at `pts` and the next one
    // the decoder gives out were left out here.
    bool skipped_after(double pts) const { return skipping_pts_ > pts; }

private:
    AVDiscard choose(const VideoLag &lag, double pts, bool key, double now);
    // Later than this for this long is late enough to act on.
    double late_threshold() const;
    AVDiscard judge(const VideoLag &lag, double now);

    const double frame_duration_;
    double late_since_ = NAN;       // when the current spell of lateness began
    double last_key_pts_ = NAN;     // the two latest key frames seen: their distance
    double key_interval_ = NAN;     //   says whether waiting for the next one pays
    double judge_from_pts_ = NAN;   // after a jump: the judgement of frames before it is stale
    bool waiting_for_key_ = false;  // skipping everything but key frames
    double skipping_pts_ = -INFINITY;  // the latest packet sent with frames to leave out
};

}  // namespace zorb
