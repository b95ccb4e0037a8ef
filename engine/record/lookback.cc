#include "record/lookback.h"

#include <algorithm>
#include <iterator>

namespace zorb {
namespace {

// Without a video key frame to go back to, audio is kept for this long: the
// decoder and the sink hold less than that ahead of what is heard.
constexpr int64_t kAudioLookbackUs = 3 * AV_TIME_BASE;
// A stream with key frames far apart keeps at most this much; past it the
// oldest group of pictures goes, and a recording starts later.
constexpr int64_t kMaxBytes = 64 << 20;

}  // namespace

RecordLookback::~RecordLookback() { clear(); }

void RecordLookback::clear() {
    drop_front(&video_, video_.size());
    drop_front(&audio_, audio_.size());
    bytes_ = 0;
}

void RecordLookback::drop_front(std::deque<Entry> *entries, size_t count) {
    for (size_t i = 0; i < count; i++) {
        av_packet_free(&entries->front().pkt);
        entries->pop_front();
    }
}

void RecordLookback::add(const AVPacket *pkt, AVRational time_base, bool video, int serial) {
    if (serial != serial_) {
        clear();
        serial_ = serial;
    }
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return;
    AVPacket *ref = av_packet_clone(pkt);
    if (!ref)
        return;
    Entry e;
    e.pkt = ref;
    e.start_us = av_rescale_q(ts, time_base, AV_TIME_BASE_Q);
    e.end_us = e.start_us + av_rescale_q(FFMAX(pkt->duration, 0), time_base, AV_TIME_BASE_Q);
    std::deque<Entry> &entries = video ? video_ : audio_;
    // Without a decode time (the first pictures of a Matroska file with
    // reordered frames), it is placed with the packet before.
    e.dts_us = pkt->dts != AV_NOPTS_VALUE ? av_rescale_q(pkt->dts, time_base, AV_TIME_BASE_Q)
               : entries.empty()          ? e.start_us
                                          : entries.back().dts_us;
    e.key = pkt->flags & AV_PKT_FLAG_KEY;
    entries.push_back(e);
    bytes_ += pkt->size;
    trim();
}

void RecordLookback::trim() {
    // Video starts at a key frame: the one before the last.
    size_t keys = 0, keep_from = 0;
    for (size_t i = video_.size(); i-- > 0 && keys < 2;)
        if (video_[i].key) {
            keys++;
            keep_from = i;
        }
    if (keys == 0)
        keep_from = video_.size();
    auto drop_video = [this](size_t count) {
        for (size_t i = 0; i < count; i++)
            bytes_ -= video_[i].pkt->size;
        drop_front(&video_, count);
    };
    drop_video(keep_from);
    if (bytes_ > kMaxBytes && !video_.empty()) {
        size_t next = 1;
        while (next < video_.size() && !video_[next].key)
            next++;
        drop_video(next);
    }
    if (audio_.empty())
        return;
    const int64_t from = !video_.empty() ? video_.front().start_us : audio_.back().start_us - kAudioLookbackUs;
    size_t stale = 0;
    while (stale < audio_.size() && (audio_[stale].end_us <= from || bytes_ > kMaxBytes)) {
        bytes_ -= audio_[stale].pkt->size;
        stale++;
    }
    drop_front(&audio_, stale);
}

std::vector<AVPacket *> RecordLookback::collect(int64_t position_us, int video_index, int audio_index) const {
    std::vector<const Entry *> video, audio;
    int64_t from = position_us;
    if (video_index >= 0) {
        size_t key = video_.size();
        for (size_t i = 0; i < video_.size(); i++) {
            const Entry &e = video_[i];
            if (e.key && e.pkt->stream_index == video_index && (key == video_.size() || e.start_us <= position_us))
                key = i;
        }
        if (key == video_.size())
            return {};
        from = video_[key].start_us;
        for (size_t i = key; i < video_.size(); i++)
            if (video_[i].pkt->stream_index == video_index)
                video.push_back(&video_[i]);
    }
    for (const Entry &e : audio_)
        if (e.pkt->stream_index == audio_index && e.end_us > from)
            audio.push_back(&e);
    // Each stream stays in its decode order.
    std::vector<const Entry *> chosen;
    std::merge(video.begin(), video.end(), audio.begin(), audio.end(), std::back_inserter(chosen),
               [](const Entry *a, const Entry *b) { return a->dts_us < b->dts_us; });
    std::vector<AVPacket *> out;
    for (const Entry *e : chosen) {
        AVPacket *ref = av_packet_clone(e->pkt);
        if (ref)
            out.push_back(ref);
    }
    return out;
}

}  // namespace zorb
