// The presenter thread of a playback: shows each video frame at its time on
// the master clock, dropping frames that are late.
#include <cmath>

#include "engine/zorbplayer.h"
#include "playback/playback.h"
#include "base/thread_name.h"

namespace zorb {
namespace {

// Pause, seek, rate changes and abort wake the presenter; the longest sleep
// only bounds how late a frame can be after a jump of the master clock.
constexpr double kMaxWaitSeconds = 0.1;
// Waits shorter than this are not worth a sleep.
constexpr double kSyncThreshold = 0.002;

}  // namespace

// The serial is read here, on the thread that carries out seeks: read on
// the new thread, it could already be that of a seek made before the thread
// first runs, whose landing would then never be shown. Until a first
// picture was drawn, the window counts as showing none (-1), so that a
// player prepared but not started shows its first picture as a cover, as it
// would show where a seek while paused lands.
void Playback::start_presenter() {
    const bool cover = settings_.options.render_on_prepare && !video_shown_.load();
    presenter_thread_ = std::thread(&Playback::presenter_main, this, cover ? -1 : serial_.load());
}

// `shown_serial` is the serial of the frames the window shows when the thread
// starts. A seek while paused shows the frame where it landed, so that the
// picture follows the position.
void Playback::presenter_main(int shown_serial) {
    name_this_thread("zorb-present");
    FrameQueue *frames = video_.frames.get();
    Decoder *decoder = video_.decoder.get();
    const AVCodecParameters *par = video_.stream->codecpar;
    const auto warm_up = [&] {
        video_output_->warm_up(par->width, par->height, static_cast<AVPixelFormat>(par->format), stream_sar(),
                               video_orientation());
    };
    warm_up();
    for (;;) {
        // The count first: a stop requested after this read is a wake() that
        // ends the wait below; one requested before it is seen here.
        const uint64_t seen = wake_count();
        if (abort_.load() || presenter_stop_.load())
            break;
        const int serial = serial_.load();
        frames->drop_stale(serial);
        if (paused_.load() && shown_serial != serial) {
            if (show_landing(serial)) {
                shown_serial = serial;
                // The picture after the cover (or a paused seek's landing) is
                // the first the user waits for once playback starts: its
                // buffer is taken now, while nothing else needs the time.
                warm_up();
            }
            continue;
        }
        // Drained: nothing more to show until a seek or a loop restarts it.
        if (paused_.load() || buffering_.load() || video_drained_.load()) {
            wait(seen);
            continue;
        }
        QueuedFrame f;
        if (!frames->wait_peek(&f, std::chrono::milliseconds(10))) {
            // A seek since `serial` was read has cleared the flag for the new
            // serial; setting it from the old one would end the next round
            // before its frames are shown.
            std::lock_guard<std::mutex> lock(seek_mutex_);
            if (serial_.load() == serial && decoder->drained_serial() == serial && frames->size() == 0 &&
                !video_drained_.exchange(true))
                wake();
            continue;
        }
        if (f.serial != serial)
            continue;
        FrameTiming timing = settings_.options.untimed ? FrameTiming::Show : frame_timing(f, serial, seen);
        if (timing == FrameTiming::Wait)
            continue;
        post_sei(f.frame);
        if (timing == FrameTiming::Show) {
            present(f, serial);
            shown_serial = serial;
        } else {
            frames_dropped_++;
        }
        frames->pop();
    }
}

// Waits a little for the first frame of `serial` and draws it; true once
// there is nothing more to wait for (drawn, or the input ended without one).
// The clocks are left alone: while paused the position stays where the
// seek landed (report_seek_ready), which is this picture's time, or the
// target of an accurate seek, whose frames before it are not shown.
bool Playback::show_landing(int serial) {
    FrameQueue *frames = video_.frames.get();
    QueuedFrame f;
    if (!frames->wait_peek(&f, std::chrono::milliseconds(10)))
        return video_.decoder->drained_serial() == serial;
    if (f.serial != serial)
        return false;
    post_sei(f.frame);
    draw(f);
    landing_pts_.store(f.pts);
    landing_serial_.store(serial);
    frames->pop();
    return true;
}

double Playback::landing_time(int serial) const {
    if (!has_video() || landing_serial_.load() != serial)
        return NAN;
    return landing_pts_.load();
}

// Decides about the oldest frame now; a frame not due yet costs a sleep
// until it is, or until something wakes the presenter.
Playback::FrameTiming Playback::frame_timing(const QueuedFrame &f, int serial, uint64_t seen) {
    if (std::isnan(f.pts))
        return FrameTiming::Show;
    // The wall clock starts at the first frame after each seek, or at the
    // picture already shown when playback starts from it, so that the next
    // one comes a frame's time later; it paces the video until audio is
    // playing (and throughout when there is none).
    if (external_clock_.serial() != serial) {
        const double landing = landing_time(serial);
        external_clock_.set(std::isnan(landing) ? f.pts : FFMIN(landing, f.pts), serial);
    }
    const double master = master_clock(serial);
    if (std::isnan(master))
        return FrameTiming::Show;
    const double diff = f.pts - master;
    lag_late_.store(-diff);
    lag_pts_.store(f.pts);
    lag_serial_.store(serial);
    if (diff > kSyncThreshold) {
        wait_for(FFMIN(diff / rate_.load(), kMaxWaitSeconds), seen);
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

AVRational Playback::stream_sar() const {
    const AVStream *st = video_.stream;
    return st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
}

Orientation Playback::video_orientation() const {
    return settings_.options.auto_rotate ? orientation_of(video_.stream) : Orientation{};
}

void Playback::present(const QueuedFrame &f, int serial) {
    draw(f);
    if (!std::isnan(f.pts)) {
        video_clock_.set(f.pts, serial);
        last_pos_ms_.store(FFMAX(0, static_cast<int64_t>(f.pts * 1000.0) - start_us_.load() / 1000));
    }
}

void Playback::draw(const QueuedFrame &f) {
    const AVRational sar = f.frame->sample_aspect_ratio;
    video_output_->draw(f.frame, sar.num > 0 ? sar : stream_sar(), video_orientation());
    frames_shown_++;
    if (!video_shown_.exchange(true))
        post(FFP_MSG_VIDEO_RENDERING_START);
}

// Frames are left undecoded only where late ones would be dropped anyway.
VideoLag Playback::video_lag(int serial) {
    if (!settings_.options.framedrop || settings_.options.untimed || lag_serial_.load() != serial)
        return VideoLag{};
    return VideoLag{lag_late_.load(), lag_pts_.load()};
}

void Playback::on_frames_skipped(int, int64_t count) { frames_dropped_ += count; }

}  // namespace zorb
