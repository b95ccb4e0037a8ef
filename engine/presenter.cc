// The presenter thread of a playback: shows each video frame at its time on
// the master clock, dropping frames that are late.
#include <cmath>

#include "engine/zorbplayer.h"
#include "playback.h"

namespace zorb {
namespace {

constexpr double kPollSeconds = 0.01;
// Waits shorter than this are not worth a sleep.
constexpr double kSyncThreshold = 0.002;

}  // namespace

void Playback::presenter_main() {
    FrameQueue *frames = video_.frames.get();
    Decoder *decoder = video_.decoder.get();
    while (!abort_.load() && !presenter_stop_.load()) {
        const int serial = serial_.load();
        frames->drop_stale(serial);
        if (paused_.load() || buffering_.load()) {
            wait_for(kPollSeconds);
            continue;
        }
        QueuedFrame f;
        if (!frames->wait_peek(&f, std::chrono::milliseconds(10))) {
            // A seek since `serial` was read has cleared the flag for the new
            // serial; setting it from the old one would end the next round
            // before its frames are shown.
            std::lock_guard<std::mutex> lock(seek_mutex_);
            if (serial_.load() == serial && decoder->drained_serial() == serial && frames->size() == 0)
                video_drained_.store(true);
            continue;
        }
        if (f.serial != serial)
            continue;
        FrameTiming timing = settings_.options.untimed ? FrameTiming::Show : frame_timing(f, serial);
        if (timing == FrameTiming::Wait)
            continue;
        post_sei(f.frame);
        if (timing == FrameTiming::Show)
            present(f, serial);
        else
            frames_dropped_++;
        frames->pop();
    }
}

// Decides about the oldest frame now; a frame not due yet costs a short
// sleep so that pause, seek and abort are noticed promptly.
Playback::FrameTiming Playback::frame_timing(const QueuedFrame &f, int serial) {
    if (std::isnan(f.pts))
        return FrameTiming::Show;
    // The wall clock starts at the first frame after each seek; it paces the
    // video until audio is playing (and throughout when there is none).
    if (external_clock_.serial() != serial)
        external_clock_.set(f.pts, serial);
    const double master = master_clock(serial);
    if (std::isnan(master))
        return FrameTiming::Show;
    const double diff = f.pts - master;
    if (diff > kSyncThreshold) {
        wait_for(FFMIN(diff / rate_.load(), kPollSeconds));
        return FrameTiming::Wait;
    }
    // A late frame goes only when its successor is due as well, so a slow
    // machine still shows some frames.
    QueuedFrame next;
    if (settings_.options.framedrop && video_.frames->peek_next(&next) && next.serial == serial &&
        !std::isnan(next.pts) && next.pts <= master)
        return FrameTiming::Drop;
    return FrameTiming::Show;
}

void Playback::present(const QueuedFrame &f, int serial) {
    AVRational sar = f.frame->sample_aspect_ratio;
    if (sar.num <= 0)
        sar = video_.stream->sample_aspect_ratio.num > 0 ? video_.stream->sample_aspect_ratio
                                                         : video_.stream->codecpar->sample_aspect_ratio;
    video_output_->draw(f.frame, sar);
    frames_shown_++;
    if (!std::isnan(f.pts)) {
        video_clock_.set(f.pts, serial);
        last_pos_ms_.store(FFMAX(0, static_cast<int64_t>(f.pts * 1000.0) - start_us_.load() / 1000));
    }
    if (!video_shown_.exchange(true))
        post(FFP_MSG_VIDEO_RENDERING_START);
}

}  // namespace zorb
