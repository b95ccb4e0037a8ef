// Seeks of the read thread: the input moves to the key frame at or before
// the target, and what is read from there on starts a new serial.
#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {
namespace {

// A landing off a key frame is tried again further back this many times,
// each step back twice the last, before it is taken as it is.
constexpr int kKeyFrameRetries = 8;
constexpr int64_t kFirstStepBackUs = 1000000;
// How many packets a landing is read for its first video packet.
constexpr size_t kMaxLandingPackets = 4096;

void free_packets(std::vector<AVPacket *> *packets) {
    for (AVPacket *pkt : *packets)
        av_packet_free(&pkt);
    packets->clear();
}

}  // namespace

void Playback::handle_seek() {
    SeekRequest req;
    {
        std::lock_guard<std::mutex> lock(seek_mutex_);
        if (!seek_req_.pending)
            return;
        req = seek_req_;
        seek_req_.pending = false;
        update_seek_position_locked();
    }
    demux_offset_us_ = place_live_seek(&req.target_ms);
    const int64_t ts = req.target_ms * 1000 + start_us_.load();
    std::vector<AVPacket *> landing;
    timeline_segments_.seeked(ts, hls_io_.has_discontinuities());
    const int ret = seek_to_key_frame(ts, &landing);
    if (ret < 0) {
        free_packets(&landing);
        av_log(log_, AV_LOG_WARNING, "seek to %" PRId64 " ms failed: %s\n", req.target_ms, err_text(ret).c_str());
        if (req.report)
            post(FFP_MSG_SEEK_COMPLETE, static_cast<int>(position_ms()));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(seek_mutex_);
        const int serial = serial_.load() + 1;
        for (Component *c : {&video_, &audio_})
            if (c->packets)
                c->packets->flush(serial);
        serial_.store(serial);
        // An app's seek carries the option as it was at that seek; the
        // engine's own seeks follow the option the player was prepared with.
        const bool accurate = req.report ? req.exact : settings_.options.accurate_seek || req.exact;
        seek_flight_ = SeekInFlight{true, serial, req.target_ms, req.report, req.requested_at, false, false, accurate};
        update_seek_position_locked();
    }
    last_pos_ms_.store(req.target_ms);
    if (subtitles_)
        subtitles_->discontinuity();
    eof_.store(false);
    audio_drained_.store(false);
    video_drained_.store(false);
    completed_.store(false);
    // What was read to check the landing belongs to the new serial.
    for (AVPacket *pkt : landing)
        route_packet(pkt);
    free_packets(&landing);
    wake();
}


// The key frame at or before `ts`, so that the target itself is decoded;
// after it only when the input has none before. Demuxers that search by
// timestamp (MPEG-TS, MPEG-PS) land on any packet, and from there the
// decoder would show nothing until the next key frame, seconds later or
// never: such a landing is tried again further back, each time reading on
// to the first key frame, until one at or before `ts` is found. `landing`
// receives the packets read from there.
int Playback::seek_to_key_frame(int64_t ts, std::vector<AVPacket *> *landing) {
    int ret = seek_input(INT64_MIN, ts, ts, 0);
    if (ret < 0)
        return seek_input(INT64_MIN, ts, INT64_MAX, 0);
    const int64_t start = start_us_.load();
    // At the start (a loop, a replay) nothing earlier could be better; a
    // live playlist's segments each begin with a key frame, where the
    // demuxer lands.
    if (!video_.packets || ts <= start || live())
        return 0;
    int64_t step = kFirstStepBackUs;
    for (int retry = 0; !abort_.load(); retry++) {
        if (scan_to_key_frame(ts, landing))
            return 0;
        free_packets(landing);
        const int64_t target = FFMAX(start, ts - step);
        step *= 2;
        // Going back to find a key frame is no jump of the stream's timestamps.
        timeline_segments_.relanded(hls_io_.has_discontinuities());
        if (retry == kKeyFrameRetries || (target == start && !seek_to_start()) ||
            (target > start && seek_input(INT64_MIN, target, target, 0) < 0))
            break;
        if (target == start) {
            // Nothing before the start: take it as it is.
            scan_to_key_frame(INT64_MAX, landing);
            return 0;
        }
    }
    // The first landing is the best there is.
    timeline_segments_.relanded(hls_io_.has_discontinuities());
    return seek_input(INT64_MIN, ts, ts, 0);
}

int Playback::seek_input(int64_t min_ts, int64_t ts, int64_t max_ts, int flags) {
    const int64_t off = demux_offset_us_;
    if (live())
        // The demuxer refuses seeks in a sliding window, not knowing that it
        // started at the window's first segment, which makes them sound.
        ic_->ctx_flags &= ~AVFMTCTX_UNSEEKABLE;
    return avformat_seek_file(ic_, -1, min_ts == INT64_MIN ? min_ts : min_ts + off, ts + off,
                              max_ts == INT64_MAX ? max_ts : max_ts + off, flags);
}

// A timestamp search for the start may land inside the first packets; the
// first byte of the input is their beginning.
bool Playback::seek_to_start() {
    if (!(ic_->iformat->flags & AVFMT_NO_BYTE_SEEK) && avformat_seek_file(ic_, -1, 0, 0, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    return seek_input(INT64_MIN, start_us_.load(), start_us_.load(), 0) >= 0;
}

// Reads on from where the input stands to the first video key frame, keeping
// it and the packets of the other streams: video before it could not be
// decoded. True when it is at or before `ts`; false when the video passes
// `ts` first, or the input ends or fails.
bool Playback::scan_to_key_frame(int64_t ts, std::vector<AVPacket *> *landing) {
    const int video = video_.index.load();
    const AVRational time_base = video_.stream->time_base;
    for (size_t read = 0; read < kMaxLandingPackets && !abort_.load(); read++) {
        AVPacket *pkt = av_packet_alloc();
        if (!pkt || demux_packet(pkt) < 0) {
            av_packet_free(&pkt);
            return false;
        }
        const bool is_video = pkt->stream_index == video;
        if (is_video && (pkt->flags & AV_PKT_FLAG_KEY)) {
            const int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            landing->push_back(pkt);
            return at == AV_NOPTS_VALUE || av_rescale_q(at, time_base, AV_TIME_BASE_Q) <= ts;
        }
        if (!is_video) {
            landing->push_back(pkt);
            continue;
        }
        const bool past = pkt->dts != AV_NOPTS_VALUE && av_rescale_q(pkt->dts, time_base, AV_TIME_BASE_Q) > ts;
        av_packet_free(&pkt);
        if (past)
            return false;
    }
    return false;
}

}  // namespace zorb
