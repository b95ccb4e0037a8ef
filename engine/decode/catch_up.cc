#include "decode/catch_up.h"

#include <cmath>

namespace zorb {

namespace {

// Lateness has to last this long before frames are left out: a single slow
// frame (a scene cut, a moment of load) is caught up by the presenter alone.
constexpr double kStaysLate = 0.25;
// Leaving out non-reference frames may not be enough beyond this.
constexpr double kFarBehind = 0.5;
// Waiting for the next key frame only pays when key frames come this often;
// a stream with one key frame would otherwise show nothing more.
constexpr double kMaxKeyInterval = 5.0;

}  // namespace

CatchUp::CatchUp(double frame_duration) : frame_duration_(frame_duration > 0 ? frame_duration : 0.04) {}

void CatchUp::reset() {
    late_since_ = NAN;
    judge_from_pts_ = NAN;
    waiting_for_key_ = false;
    skipping_pts_ = -INFINITY;
}

double CatchUp::late_threshold() const { return 2 * frame_duration_; }

AVDiscard CatchUp::before_packet(const VideoLag &lag, double pts, bool key, double now) {
    const AVDiscard skip = choose(lag, pts, key, now);
    if (skip != AVDISCARD_DEFAULT && !std::isnan(pts) && pts > skipping_pts_)
        skipping_pts_ = pts;
    return skip;
}

AVDiscard CatchUp::choose(const VideoLag &lag, double pts, bool key, double now) {
    if (key && !std::isnan(pts)) {
        if (!std::isnan(last_key_pts_) && pts > last_key_pts_)
            key_interval_ = pts - last_key_pts_;
        last_key_pts_ = pts;
    }
    AVDiscard skip = waiting_for_key_ ? AVDISCARD_NONKEY : judge(lag, now);
    waiting_for_key_ = skip == AVDISCARD_NONKEY && !key;
    if (skip == AVDISCARD_NONKEY && key) {
        // Decoding goes on from here; the presenter's judgements are of
        // frames before this one until it gets here.
        late_since_ = NAN;
        judge_from_pts_ = pts;
        skip = AVDISCARD_DEFAULT;
    }
    return skip;
}

AVDiscard CatchUp::judge(const VideoLag &lag, double now) {
    if (!std::isnan(judge_from_pts_)) {
        if (!(lag.pts >= judge_from_pts_))
            return AVDISCARD_DEFAULT;
        judge_from_pts_ = NAN;
    }
    if (!(lag.late > late_threshold())) {
        late_since_ = NAN;
        return AVDISCARD_DEFAULT;
    }
    if (std::isnan(late_since_))
        late_since_ = now;
    if (now - late_since_ < kStaysLate)
        return AVDISCARD_DEFAULT;
    if (lag.late > kFarBehind && key_interval_ <= kMaxKeyInterval)
        return AVDISCARD_NONKEY;
    return AVDISCARD_NONREF;
}

}  // namespace zorb
