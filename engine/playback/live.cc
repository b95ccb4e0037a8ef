// Live HLS playlists: where playback starts in the window, seeks inside
// it, falling out of a sliding window, and keeping the target latency.
#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "base/numbers.h"
#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {
namespace {

// The demuxer's own default: three segments from the end.
constexpr int kDefaultStartIndex = -3;
// Catching up starts this far behind the target and ends this close to it.
constexpr int64_t kBehindMs = 500;
constexpr int64_t kNearMs = 100;
// Below the bound the rate is 1 + (ms behind) / this: it eases towards 1.0
// over the last stretch instead of stopping short.
constexpr double kEaseMs = 2000;

}  // namespace

// The demuxer starts a live playlist at its first segment, so that its
// timestamps and the window's timeline start together (its seeks count
// from there); the app's live_start_index is carried out as a seek.
void Playback::take_live_start_index(AVDictionary **opts) {
    const AVDictionaryEntry *e = av_dict_get(*opts, "live_start_index", nullptr, 0);
    int64_t index = 0;
    if (e && parse_int64(e->value, &index) && index >= INT32_MIN && index <= INT32_MAX)
        live_start_index_ = static_cast<int>(index);
    else if (e)
        av_log(log_, AV_LOG_WARNING, "format option 'live_start_index': '%s' is not a number, ignored\n", e->value);
    av_dict_set(opts, "live_start_index", "0", 0);
}

bool Playback::live() const {
    return hls_io_.with_live_window([](const LiveWindow &w) { return w.live(); });
}

void Playback::start_live() {
    if (!live())
        return;
    const int64_t target = settings_.options.live_latency_ms;
    const double start = hls_io_.with_live_window([&](const LiveWindow &w) {
        if (live_start_index_)
            return w.segment_start(*live_start_index_);
        if (target > 0)
            return std::max(w.start(), w.edge(av_gettime_relative()) - target / 1000.0);
        return w.segment_start(kDefaultStartIndex);
    });
    if (start > 0)
        seek(llround(start * 1000), false);
}

int64_t Playback::place_live_seek(int64_t *target_ms) {
    if (!live())
        return 0;
    hls_io_.live_seeked();
    return hls_io_.with_live_window([&](const LiveWindow &w) {
        // The last segment is the latest a seek can land in.
        const double target = std::clamp(*target_ms / 1000.0, w.start(), w.segment_start(-1));
        *target_ms = llround(target * 1000);
        return llround((w.demuxer_position(target) - target) * 1e6);
    });
}

// The demuxer, reading on after a pause, found the segment it was to read
// gone from a sliding window and skipped to the window's first one: the
// packets from there jump ahead by as long as it was away. Playback goes
// on from the window's start as after a seek (which drops what is queued
// from before), and the app is told.
bool Playback::check_live_window(AVPacket *pkt) {
    if (!hls_io_.take_fell_out())
        return true;
    av_packet_unref(pkt);
    const int64_t start_ms = llround(hls_io_.with_live_window([](const LiveWindow &w) { return w.start(); }) * 1000);
    av_log(log_, AV_LOG_WARNING, "fell out of the live window: going on at its start, %" PRId64 " ms\n", start_ms);
    post(FFP_MSG_LIVE_WINDOW_JUMP, static_cast<int>(FFMIN(start_ms, INT32_MAX)));
    seek(start_ms, false);
    return false;
}

int64_t Playback::live_edge_ms() const {
    const double edge = hls_io_.with_live_window([](const LiveWindow &w) {
        return w.live() ? w.edge(av_gettime_relative()) : -1.0;
    });
    return edge < 0 ? -1 : FFMAX(0, llround(edge * 1000) - position_ms());
}

// Further behind the live edge than the target, playback runs faster, at
// most live-max-rate times the app's rate, easing back to it near the
// target; the sound keeps its pitch through the same filter as any rate.
void Playback::keep_live_latency() {
    const int64_t target = settings_.options.live_latency_ms;
    double factor = 1.0;
    if (target > 0 && !clocks_stopped() && seek_position_ms_.load() < 0) {
        const int64_t behind = live_edge_ms() - target;
        const bool catching = catch_up_.load() > 1.0;
        if (behind > (catching ? kNearMs : kBehindMs)) {
            // In hundredths: each change of rate sets the sound's filter up again.
            factor = std::round(100 * std::min(settings_.options.live_max_rate, 1.0 + behind / kEaseMs)) / 100;
        }
    }
    if (factor != catch_up_.load()) {
        catch_up_.store(factor);
        apply_rate();
    }
}

}  // namespace zorb
