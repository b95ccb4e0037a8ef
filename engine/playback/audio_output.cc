// The audio side of a playback, run by the audio sink's thread: decoded
// frames through the rate filter, gains applied, into the sink; the audio
// clock follows the frame the device plays.
#include <cmath>
#include <cstring>

#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {

int Playback::fill(uint8_t *buf, int bytes, int64_t first_frame) {
    std::lock_guard<std::mutex> lock(audio_mutex_);
    if (!audio_.frames)
        return 0;
    const int serial = serial_.load();
    audio_.frames->drop_stale(serial);
    if (audio_serial_ != serial)
        reset_audio_renderer(serial);
    if (paused_.load() || buffering_.load() || abort_.load())
        return 0;
    const int frame_bytes = sink_format_.channels * 2;
    const double seconds_per_frame = rate_.load() / sink_format_.sample_rate;
    int written = 0;
    while (written < bytes) {
        if (pending_->nb_samples > pending_offset_ && !std::isnan(audio_from_)) {
            const double ahead = (audio_from_ - audio_pos_) / seconds_per_frame;
            if (ahead >= 0.5) {
                const int skipped = static_cast<int>(FFMIN(pending_->nb_samples - pending_offset_, llround(ahead)));
                pending_offset_ += skipped;
                audio_pos_ += skipped * seconds_per_frame;
                continue;
            }
            audio_from_ = NAN;
        }
        if (pending_->nb_samples > pending_offset_) {
            int frames = FFMIN(pending_->nb_samples - pending_offset_, (bytes - written) / frame_bytes);
            if (frames <= 0)
                break;
            memcpy(buf + written, pending_->data[0] + static_cast<size_t>(pending_offset_) * frame_bytes,
                   static_cast<size_t>(frames) * frame_bytes);
            pending_offset_ += frames;
            written += frames * frame_bytes;
            audio_pos_ += frames * seconds_per_frame;
            continue;
        }
        if (!refill_pending(serial))
            break;
    }
    if (written == 0)
        return 0;
    apply_gains(buf, written);
    const int frames = written / frame_bytes;
    timeline_.add(first_frame, frames, audio_pos_ - frames * seconds_per_frame, seconds_per_frame, serial);
    if (!audio_played_.exchange(true))
        post(FFP_MSG_AUDIO_RENDERING_START);
    return written;
}

// Between the device's reports the clock runs on at the playback rate, up to
// the end of what was written (a starved device plays silence). Once the
// sound has ended, the silence after it no longer holds the clock back.
void Playback::presented(int64_t frame, int64_t time_us) {
    std::lock_guard<std::mutex> lock(audio_mutex_);
    AudioTimeline::Point p;
    const bool ended = audio_drained_.load();
    if (!timeline_.at(frame, &p) || p.serial != serial_.load() || (p.after_end && ended))
        return;
    audio_clock_.set_at(p.pts, p.serial, ended ? INFINITY : p.limit, time_us / 1e6);
}

// Brings the next filtered frame into pending_; false when none is to be had now.
bool Playback::refill_pending(int serial) {
    av_frame_unref(pending_);
    pending_offset_ = 0;
    while (true) {
        int ret = filter_.pull(pending_);
        if (ret >= 0)
            return true;
        if (ret == AVERROR_EOF) {
            set_audio_drained();
            return false;
        }
        QueuedFrame f;
        if (!audio_.frames->peek(&f)) {
            if (audio_.decoder->drained_serial() != serial || filter_ended_)
                return false;
            filter_ended_ = true;
            if (!filter_.ready()) {
                set_audio_drained();
                return false;
            }
            filter_.push(nullptr);
            continue;
        }
        if (f.serial != serial) {
            // Decoded from before the last seek, after the queue was last cleared.
            audio_.frames->pop();
            continue;
        }
        // The encoder's padding after the end the container states.
        const int keep = samples_before_end(f.pts, f.frame->nb_samples, f.frame->sample_rate, audio_end_);
        if (keep == 0) {
            audio_.frames->pop();
            continue;
        }
        f.frame->nb_samples = keep;
        const double rate = rate_.load();
        if (filter_.needs_setup(f.frame, rate) && filter_.setup(f.frame, rate, sink_format_, log_) < 0) {
            audio_.frames->pop();
            continue;
        }
        if (std::isnan(audio_pos_)) {
            audio_pos_ = std::isnan(f.pts) ? 0.0 : f.pts;
            audio_from_ = landing_time(serial);
        }
        f.frame->pts = std::isnan(f.pts) ? AV_NOPTS_VALUE : llrint(f.pts * f.frame->sample_rate);
        if (filter_.push(f.frame) < 0)
            av_log(log_, AV_LOG_WARNING, "audio frame dropped by the filter\n");
        audio_.frames->pop();
    }
}

bool Playback::idle() const { return paused_.load() || completed_.load(); }

// A playback that loops plays on after its sound has drained.
bool Playback::ended() const { return audio_drained_.load() && loop_.load() == 1; }

void Playback::discard_stale() {
    std::lock_guard<std::mutex> lock(audio_mutex_);
    if (audio_.frames)
        audio_.frames->drop_stale(serial_.load());
}

// The read loop waits for both outputs to drain before it ends playback;
// the picture may go on after the sound.
void Playback::set_audio_drained() {
    audio_clock_.lift_limit();
    if (!audio_drained_.exchange(true))
        wake();
}

void Playback::reset_audio_renderer(int serial) {
    filter_.reset();
    av_frame_unref(pending_);
    pending_offset_ = 0;
    audio_pos_ = NAN;
    audio_from_ = NAN;
    filter_ended_ = false;
    audio_drained_.store(false);
    audio_serial_ = serial;
}

void Playback::apply_gains(uint8_t *buf, int bytes) const {
    const float volume = volume_.load();
    const float gains[2] = {volume * left_.load(), volume * right_.load()};
    const int channels = sink_format_.channels;
    if (gains[0] == 1.0f && gains[1] == 1.0f)
        return;
    const int samples = bytes / 2;
    for (int i = 0; i < samples; i++) {
        int16_t s;
        memcpy(&s, buf + 2 * i, 2);
        float gain = channels == 1 ? (gains[0] + gains[1]) / 2 : gains[i % 2];
        long v = lrintf(s * gain);
        s = static_cast<int16_t>(av_clip(static_cast<int>(v), INT16_MIN, INT16_MAX));
        memcpy(buf + 2 * i, &s, 2);
    }
}

}  // namespace zorb
