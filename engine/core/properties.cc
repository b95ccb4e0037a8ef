// The property table of ijkmp_get/set_property_*.
#include "core/player.h"

float ZorbMediaPlayer::property_float(int id, float fallback) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return fallback;
    if (id == ZORB_PROP_FLOAT_PLAYBACK_RATE)
        return static_cast<float>(rate_);
    if (id == ZORB_PROP_FLOAT_PLAYBACK_VOLUME)
        return volume_;
    zorb::PlaybackStats s = playback_ ? playback_->stats() : zorb::PlaybackStats();
    switch (id) {
    case ZORB_PROP_FLOAT_VIDEO_DECODE_FPS:
        return s.decode_fps;
    case ZORB_PROP_FLOAT_VIDEO_OUTPUT_FPS:
        return s.output_fps;
    case ZORB_PROP_FLOAT_AVDELAY:
        return s.av_delay;
    case ZORB_PROP_FLOAT_AVDIFF:
        return s.av_diff;
    case ZORB_PROP_FLOAT_DROP_FRAME_RATE:
        return s.drop_ratio;
    default:
        return fallback;
    }
}

void ZorbMediaPlayer::set_property_float(int id, float value) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return;
    if (id == ZORB_PROP_FLOAT_PLAYBACK_RATE) {
        if (value >= zorb::kMinPlaybackRate && value <= zorb::kMaxPlaybackRate)
            apply_rate(value);
        else
            av_log(&log_, AV_LOG_WARNING, "playback rate %g is not within 0.25 to 4.0, ignored\n", value);
    } else if (id == ZORB_PROP_FLOAT_PLAYBACK_VOLUME) {
        if (value >= 0.0f && value <= 2.0f) {
            volume_ = value;
            if (playback_)
                playback_->set_gains(volume_, left_, right_);
        } else {
            av_log(&log_, AV_LOG_WARNING, "volume %g is not within 0.0 to 2.0, ignored\n", value);
        }
    }
}

int64_t ZorbMediaPlayer::property_int64(int id, int64_t fallback) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return fallback;
    zorb::PlaybackStats s = playback_ ? playback_->stats() : zorb::PlaybackStats();
    switch (id) {
    case ZORB_PROP_INT64_SELECTED_VIDEO_STREAM:
        return s.video_stream;
    case ZORB_PROP_INT64_SELECTED_AUDIO_STREAM:
        return s.audio_stream;
    case ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM:
        return s.timed_text_stream;
    case ZORB_PROP_INT64_VIDEO_CACHED_DURATION:
        return s.video_cached_ms;
    case ZORB_PROP_INT64_AUDIO_CACHED_DURATION:
        return s.audio_cached_ms;
    case ZORB_PROP_INT64_VIDEO_CACHED_BYTES:
        return s.video_cached_bytes;
    case ZORB_PROP_INT64_AUDIO_CACHED_BYTES:
        return s.audio_cached_bytes;
    case ZORB_PROP_INT64_VIDEO_CACHED_PACKETS:
        return s.video_cached_packets;
    case ZORB_PROP_INT64_AUDIO_CACHED_PACKETS:
        return s.audio_cached_packets;
    case ZORB_PROP_INT64_BIT_RATE:
        return s.bit_rate;
    case ZORB_PROP_INT64_TCP_SPEED:
        return s.read_speed;
    case ZORB_PROP_INT64_LATEST_SEEK_LOAD_DURATION:
        return s.last_seek_ms;
    case ZORB_PROP_INT64_DROPPED_VIDEO_FRAMES:
        return s.dropped_frames;
    case ZORB_PROP_INT64_LIVE_EDGE_DISTANCE:
        return s.live_edge_ms;
    case ZORB_PROP_INT64_LIVE_WALL_CLOCK:
        return s.live_date_ms;
    default:
        return fallback;
    }
}
