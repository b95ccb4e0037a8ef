#include "playback/playback.h"

#include <cmath>

#include "engine/zorbplayer.h"

namespace zorb {
namespace {

// A frame that starts within a few ms of a seek's target is the target's frame.
constexpr double kTargetTolerance = 0.005;

}  // namespace

Playback::Playback(PlaybackSettings settings, PlaybackHost *host, VideoOutput *video_output,
                   MetadataStore *metadata, PlaybackTimes *times, LogContext *log)
    : settings_(std::move(settings)),
      host_(host),
      times_(*times),
      video_output_(video_output),
      metadata_(metadata),
      log_(log),
      hls_io_(log, settings_.local_key,
              TokenScope(settings_.bearer_token, settings_.url, settings_.network.token_hosts)),
      sink_(settings_.sink),
      loop_(settings_.loop),
      rate_(settings_.rate),
      app_rate_(settings_.rate),
      volume_(settings_.volume),
      left_(settings_.left),
      right_(settings_.right) {
    pending_ = av_frame_alloc();
    times_.reset(settings_.rate);
    start_subtitle_track();
}

Playback::~Playback() {
    request_abort();
    if (read_thread_.joinable())
        read_thread_.join();
    if (presenter_thread_.joinable())
        presenter_thread_.join();
    if (monitor_thread_.joinable())
        monitor_thread_.join();
    subtitles_.reset();
    sink_->leave(this);
    close_component(&video_);
    close_component(&audio_);
    avformat_close_input(&ic_);
    av_frame_free(&pending_);
    AVDictionary *format_options = settings_.format_options;
    AVDictionary *codec_options = settings_.codec_options;
    av_dict_free(&format_options);
    av_dict_free(&codec_options);
}

void Playback::start() {
    activated_.store(!settings_.ahead);
    read_thread_ = std::thread(&Playback::read_main, this);
}

// Called only after the playback opened ahead reported itself prepared,
// which it does once its components are started.
void Playback::activate() {
    activated_.store(true);
    if (has_video())
        start_presenter();
    if (has_audio() && !sink_->playing(this))
        sink_->open(sink_format_, static_cast<AudioSource *>(this));
    // Its read thread did not look for the end while it was ahead, and one
    // at the end of its input sleeps a second before looking again: a short
    // item would end before the item after it is opened ahead.
    wake();
}

void Playback::request_abort() {
    abort_.store(true);
    for (Component *c : {&video_, &audio_}) {
        std::lock_guard<std::mutex> lock(components_mutex_);
        if (c->packets)
            c->packets->abort();
        if (c->frames)
            c->frames->abort();
    }
    wake();
}

int Playback::interrupt_cb(void *opaque) {
    Playback *p = static_cast<Playback *>(opaque);
    return p->abort_.load() || p->stalled() ? 1 : 0;
}

void Playback::post(int what, int arg1, int arg2) { host_->playback_post(this, what, arg1, arg2); }

void Playback::wake() {
    {
        std::lock_guard<std::mutex> lock(wait_mutex_);
        wakes_.fetch_add(1);
        wait_cond_.notify_all();
    }
    sink_->poke();
}

void Playback::wait_for(double seconds, uint64_t seen) {
    std::unique_lock<std::mutex> lock(wait_mutex_);
    wait_cond_.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)),
                        [this, seen] { return wakes_.load() != seen; });
}

void Playback::wait(uint64_t seen) {
    std::unique_lock<std::mutex> lock(wait_mutex_);
    wait_cond_.wait(lock, [this, seen] { return wakes_.load() != seen; });
}

void Playback::set_paused(bool paused) {
    paused_.store(paused);
    if (!paused)
        started_.store(true);
    update_clocks();
    wake();
}

// The clocks stand still while paused or buffering. Serialised, so the last
// caller applies the latest of both flags.
void Playback::update_clocks() {
    std::lock_guard<std::mutex> lock(clocks_mutex_);
    const bool stopped = clocks_stopped();
    for (Clock *c : {&audio_clock_, &video_clock_, &external_clock_})
        c->set_paused(stopped);
    if (subtitles_)
        subtitles_->clock_changed();
}

void Playback::seek(int64_t ms, bool report, bool exact) {
    int64_t duration = duration_ms_.load();
    ms = FFMAX(ms, 0);
    if (duration > 0)
        ms = FFMIN(ms, duration);
    {
        std::lock_guard<std::mutex> lock(seek_mutex_);
        seek_req_ = SeekRequest{true, ms, report, av_gettime_relative(), exact};
        update_seek_position_locked();
    }
    wake();
}

void Playback::restart() {
    plays_done_.store(0);
    seek(0, false);
}

void Playback::set_rate(double rate) {
    app_rate_.store(rate);
    apply_rate();
}

void Playback::apply_rate() {
    {
        std::lock_guard<std::mutex> lock(rate_mutex_);
        const double rate = app_rate_.load() * catch_up_.load();
        if (rate == rate_.load())
            return;
        rate_.store(rate);
        for (Clock *c : {&audio_clock_, &video_clock_, &external_clock_})
            c->set_speed(rate);
    }
    // A frame's and a cue's wait were reckoned at the old rate.
    wake();
    if (subtitles_)
        subtitles_->clock_changed();
}

void Playback::set_gains(float volume, float left, float right) {
    volume_.store(volume);
    left_.store(left);
    right_.store(right);
}

int Playback::select_stream(int index, bool selected) {
    std::lock_guard<std::mutex> lock(components_mutex_);
    if (index < 0 || index >= static_cast<int>(stream_types_.size()))
        return AVERROR(EINVAL);
    AVMediaType type = stream_types_[index];
    if (type == AVMEDIA_TYPE_SUBTITLE)
        return select_timed_text(index, selected);
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
        return AVERROR(EINVAL);
    const Component &current = type == AVMEDIA_TYPE_AUDIO ? audio_ : video_;
    // Audio and video always play one stream of their kind; only switching is possible.
    if (!selected)
        return index == current.index ? AVERROR(EINVAL) : 0;
    if (current.index < 0)
        return AVERROR(EINVAL);
    if (index != current.index)
        switch_request_.store(index);
    wake();
    return 0;
}

void Playback::update_seek_position_locked() {
    if (seek_req_.pending)
        seek_position_ms_.store(seek_req_.target_ms);
    else
        seek_position_ms_.store(seek_flight_.valid && !seek_flight_.first_ready ? seek_flight_.target_ms : -1);
}

int64_t Playback::position_ms() const { return times_.position_ms(); }

double Playback::master_clock(int serial) const {
    const double audio = has_audio() ? audio_clock_.get(serial) : NAN;
    return std::isnan(audio) ? external_clock_.get(serial) : audio;
}

std::string Playback::codec_info(AVMediaType type) const {
    std::lock_guard<std::mutex> lock(components_mutex_);
    return type == AVMEDIA_TYPE_VIDEO ? video_.codec_info : audio_.codec_info;
}

PlaybackStats Playback::stats() const {
    PlaybackStats s;
    s.decode_fps = decode_fps_.load();
    s.output_fps = output_fps_.load();
    int serial = serial_.load();
    double a = audio_clock_.get(serial), v = video_clock_.get(serial);
    if (!std::isnan(a) && !std::isnan(v)) {
        s.av_diff = static_cast<float>(v - a);
        s.av_delay = std::fabs(s.av_diff);
    }
    int64_t shown = frames_shown_.load(), dropped = frames_dropped_.load();
    s.dropped_frames = dropped;
    s.drop_ratio = shown + dropped > 0 ? static_cast<float>(dropped) / static_cast<float>(shown + dropped) : 0.0f;
    s.bit_rate = bit_rate_.load();
    s.read_speed = read_speed_.load();
    s.last_seek_ms = last_seek_ms_.load();
    s.timed_text_stream = timed_text_stream();
    s.video_stream = published_video_.load();
    s.audio_stream = published_audio_.load();
    if (live()) {
        const double position = position_ms() / 1000.0;
        s.live_edge_ms = live_edge_ms();
        s.live_date_ms = hls_io_.with_live_window([&](const LiveWindow &w) { return w.date_ms(position); });
    }
    std::lock_guard<std::mutex> lock(components_mutex_);
    if (video_.packets) {
        s.video_cached_ms = av_rescale_q(video_.packets->duration(), video_.stream->time_base, AVRational{1, 1000});
        s.video_cached_bytes = video_.packets->bytes();
        s.video_cached_packets = video_.packets->packets();
    }
    if (audio_.packets) {
        s.audio_cached_ms = av_rescale_q(audio_.packets->duration(), audio_.stream->time_base, AVRational{1, 1000});
        s.audio_cached_bytes = audio_.packets->bytes();
        s.audio_cached_packets = audio_.packets->packets();
    }
    return s;
}

void Playback::close_component(Component *c) {
    if (c->decoder)
        c->decoder->abort();
    std::lock_guard<std::mutex> lock(components_mutex_);
    c->decoder.reset();
    c->frames.reset();
    c->packets.reset();
    c->index = -1;
    c->stream = nullptr;
    c->codec_info.clear();
}

bool Playback::on_frame_decoded(AVMediaType type, int serial, double pts) {
    if (type == AVMEDIA_TYPE_VIDEO) {
        frames_decoded_++;
        if (!video_decoded_.exchange(true))
            post(FFP_MSG_VIDEO_DECODED_START);
    } else if (type == AVMEDIA_TYPE_AUDIO && !audio_decoded_.exchange(true)) {
        post(FFP_MSG_AUDIO_DECODED_START);
    }
    report_seek_ready(type, serial, pts);
    return !before_seek_target(type, serial, pts);
}

void Playback::on_decoder_drained(AVMediaType type, int serial) {
    report_seek_ready(type, serial, NAN);
    std::lock_guard<std::mutex> lock(seek_mutex_);
    // Nothing at or after the target: the seek ends at the end of the input.
    if (type == seek_leader() && seek_flight_.valid && seek_flight_.serial == serial && seek_flight_.accurate)
        report_target_reached_locked();
}

AVMediaType Playback::seek_leader() const { return has_video() ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO; }

// The seek is complete when the stream that leads it (video when there is
// video) has its first frame at the new position, `pts` (NAN when the input
// ended first). An accurate seek shows the target; any other lands where
// that frame is (the key frame at or before the target), and the position
// and 600 say so. A seek already overtaken by a newer request is not reported.
void Playback::report_seek_ready(AVMediaType type, int serial, double pts) {
    std::lock_guard<std::mutex> lock(seek_mutex_);
    if (type != seek_leader() || !seek_flight_.valid || seek_flight_.serial != serial || seek_flight_.first_ready)
        return;
    int64_t landing = seek_flight_.target_ms;
    if (!seek_flight_.accurate && !std::isnan(pts)) {
        landing = FFMAX(0, static_cast<int64_t>(std::llround(pts * 1000.0)) - start_us_.load() / 1000);
        const int64_t duration = duration_ms_.load();
        if (duration > 0)
            landing = FFMIN(landing, duration);
    }
    last_pos_ms_.store(landing);
    seek_flight_.first_ready = true;
    update_seek_position_locked();
    if (!seek_flight_.report || seek_req_.pending)
        return;
    last_seek_ms_.store((av_gettime_relative() - seek_flight_.requested_at) / 1000);
    post(FFP_MSG_SEEK_COMPLETE, static_cast<int>(landing));
}

void Playback::report_target_reached_locked() {
    if (seek_flight_.target_reached)
        return;
    seek_flight_.target_reached = true;
    if (seek_flight_.report && !seek_req_.pending)
        post(FFP_MSG_ACCURATE_SEEK_COMPLETE, static_cast<int>(seek_flight_.target_ms));
}

// With accurate seeking, frames before the target are decoded but not shown;
// the leading stream's first frame at the target ends the seek with 900.
double Playback::shown_from(AVMediaType, int serial) {
    std::lock_guard<std::mutex> lock(seek_mutex_);
    if (!seek_flight_.valid || !seek_flight_.accurate || seek_flight_.serial != serial || seek_flight_.target_reached)
        return NAN;
    return seek_flight_.target_ms / 1000.0 + start_us_.load() / 1e6 - kTargetTolerance;
}

bool Playback::before_seek_target(AVMediaType type, int serial, double pts) {
    std::lock_guard<std::mutex> lock(seek_mutex_);
    if (!seek_flight_.valid || !seek_flight_.accurate || seek_flight_.serial != serial || std::isnan(pts))
        return false;
    const double target = seek_flight_.target_ms / 1000.0 + start_us_.load() / 1e6;
    if (pts < target - kTargetTolerance)
        return true;
    if (type == seek_leader())
        report_target_reached_locked();
    return false;
}

}  // namespace zorb
