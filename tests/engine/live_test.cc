// Live HLS playlists from a loopback server whose playlist grows with the
// test's clock: seeks inside the window, the distance to the live edge and
// the wall clock, falling out of a sliding window, the target latency.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "http_server.h"

namespace zorb_test {
namespace {

using Clock = std::chrono::steady_clock;

// hls-live: one-second segments seg0.ts … seg39.ts of one clip.
constexpr int kSegments = 40;

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int64_t epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string date_text(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// `window` segments are out when the server starts, one more every second
// after; a sliding playlist lists the newest `window`, an event playlist
// all of them. Segment k's EXT-X-PROGRAM-DATE-TIME is when it was
// captured: the newest one ends about now.
class LiveStream {
public:
    LiveStream(bool sliding, int window) : sliding_(sliding), window_(window) {
        ServerConfig config;
        config.made["/live.m3u8"] = [this] { return playlist(); };
        server_ = std::make_unique<MediaServer>(files_under(media("hls-live"), ""), config);
    }
    std::string url() const { return server_->url("/live.m3u8"); }
    // Segments published so far (the newest is one less).
    int published() const { return std::min<int>(kSegments, window_ + static_cast<int>(ms_since(t0_) / 1000)); }
    int window_start() const { return sliding_ ? std::max(0, published() - window_) : 0; }
    // The first segment of the first playlist served: where the player's
    // timeline starts.
    int origin() {
        std::lock_guard<std::mutex> lock(mutex_);
        return origin_;
    }
    // Where the live edge is on the player's timeline, in ms.
    int64_t edge_ms() { return (window_ - origin()) * 1000 + ms_since(t0_); }
    // The capture date of a position on the player's timeline.
    int64_t date_ms(int64_t position_ms) { return epoch0_ + (origin() - window_) * 1000 + position_ms; }
    int requests_of(int segment) { return server_->count("/seg" + std::to_string(segment) + ".ts"); }

private:
    std::string playlist() {
        const int end = published(), first = window_start();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (origin_ < 0)
                origin_ = first;
        }
        std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
        if (!sliding_)
            text += "#EXT-X-PLAYLIST-TYPE:EVENT\n";
        text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
        text += "#EXT-X-PROGRAM-DATE-TIME:" + date_text(epoch0_ + (first - window_) * 1000) + "\n";
        for (int k = first; k < end; k++)
            text += "#EXTINF:1.000000,\nseg" + std::to_string(k) + ".ts\n";
        return text;
    }

    const bool sliding_;
    const int window_;
    const Clock::time_point t0_ = Clock::now();
    const int64_t epoch0_ = epoch_ms();
    std::mutex mutex_;
    int origin_ = -1;
    std::unique_ptr<MediaServer> server_;
};

int64_t position(TestPlayer &p) { return ijkmp_get_current_position(p.mp()); }
int64_t edge_distance(TestPlayer &p) {
    return ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_LIVE_EDGE_DISTANCE, -1);
}

// Opens the stream and waits for the first picture.
bool start(TestPlayer &p, LiveStream &live) {
    p.open(live.url());
    return p.prepared() && p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START).has_value();
}

// Event and sliding playlists, once the window has moved on: a seek back
// to the window's second segment fetches that segment and plays on from
// there, as far from the live edge as the seek went back (the demuxer lands
// at the segment's start).
TEST(LiveWindow, SeeksLandInsideTheWindow) {
    for (bool sliding : {true, false}) {
        SCOPED_TRACE(sliding ? "sliding" : "event");
        LiveStream live(sliding, 8);
        TestPlayer p;
        ASSERT_TRUE(start(p, live));
        ASSERT_TRUE(until([&] { return live.published() >= live.origin() + 10; }));
        const int segment = live.window_start() + 1;
        ASSERT_EQ(live.requests_of(segment), 0);
        const int64_t target = (segment - live.origin()) * 1000 + 500;
        const size_t from = p.rec().size();
        ASSERT_EQ(ijkmp_seek_to(p.mp(), static_cast<long>(target)), 0);
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_SEEK_COMPLETE, from));
        const int64_t landed = position(p);
        ASSERT_TRUE(until([&] { return position(p) > landed + 500; }));
        EXPECT_GE(live.requests_of(segment), 1);
        EXPECT_NEAR(position(p), target, 1500);
        EXPECT_NEAR(edge_distance(p), live.edge_ms() - target, 1500);
    }
}

// While playing: the distance to the live edge and the capture date of
// what plays, each within a segment of the server's own account.
TEST(LiveWindow, EdgeDistanceAndWallClock) {
    LiveStream live(true, 8);
    TestPlayer p;
    ASSERT_TRUE(start(p, live));
    const int64_t first = position(p);
    ASSERT_TRUE(until([&] { return position(p) > first + 2000; }));
    const int64_t at = position(p);
    EXPECT_NEAR(edge_distance(p), live.edge_ms() - at, 1000);
    EXPECT_NEAR(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_LIVE_WALL_CLOCK, -1), live.date_ms(at), 1000);
    // Started three segments from the end, as the demuxer does by default.
    EXPECT_NEAR(edge_distance(p), 3000, 1500);
}

// Paused until the segments it was to play have left a sliding window:
// once resumed it goes on at the window's start with the info message,
// and plays on from there.
TEST(LiveWindow, FallingOutOfASlidingWindowJumpsToItsStart) {
    constexpr int kWindow = 4;
    LiveStream live(true, kWindow);
    TestPlayer p;
    ASSERT_TRUE(start(p, live));
    ASSERT_EQ(ijkmp_pause(p.mp()), 0);
    const int64_t paused_at = position(p);
    // Everything queued is played out long before this.
    ASSERT_TRUE(until([&] { return (live.window_start() - live.origin()) * 1000 > paused_at + 4000; }));
    const size_t from = p.rec().size();
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    const auto jump = p.rec().wait_for(FFP_MSG_LIVE_WINDOW_JUMP, from);
    ASSERT_TRUE(jump);
    EXPECT_GT(jump->arg1, paused_at + 3000);
    ASSERT_TRUE(until([&] { return position(p) > jump->arg1 + 1000; }));
    // At the window's start the edge is the window's length away, and it
    // only draws further away while playing at the normal rate.
    const int64_t behind = live.edge_ms() - position(p);
    EXPECT_GE(behind, kWindow * 1000 - 300);
    EXPECT_NEAR(edge_distance(p), behind, 1000);
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_ERROR);
}

// Started at the first segment of an event playlist, 8 s behind, with a
// target of 3 s: it plays faster, never beyond the bound, until it is
// near the target, and then at the normal rate (the distance stays).
TEST(LiveWindow, CatchesUpToTheTargetLatency) {
    constexpr double kBound = 1.5;
    constexpr int64_t kTargetMs = 3000;
    LiveStream live(false, 8);
    TestPlayer p;
    p.option("live-latency-ms", kTargetMs);
    p.option("live-max-rate", "1.5");
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "live_start_index", "0");
    ASSERT_TRUE(start(p, live));
    EXPECT_GT(edge_distance(p), 6000);
    // Position against the clock over stretches of at least two seconds.
    double fastest = 0;
    int64_t mark_pos = position(p);
    auto mark = Clock::now();
    const bool converged = until(
        [&] {
            if (ms_since(mark) >= 2000) {
                fastest = std::max(fastest, (position(p) - mark_pos) / static_cast<double>(ms_since(mark)));
                mark_pos = position(p);
                mark = Clock::now();
            }
            return std::abs(edge_distance(p) - kTargetMs) < 300;
        },
        std::chrono::seconds(45));
    ASSERT_TRUE(converged) << edge_distance(p);
    // Gaining five seconds on the edge is the proof of playing faster; how
    // much faster a loaded machine manages is not this test's to judge.
    EXPECT_LE(fastest, kBound + 0.1);
    // Then it keeps the target: back at 1.0 there (it would pass the target
    // otherwise, and it never slows below 1.0 to come back), and back at the
    // target after a stall of a loaded machine has let the edge run ahead.
    const int64_t pos = position(p);
    ASSERT_TRUE(until([&] { return position(p) > pos + 2000; }));
    EXPECT_TRUE(until([&] { return std::abs(edge_distance(p) - kTargetMs) < 500; }, std::chrono::seconds(30)))
        << edge_distance(p);
}

}  // namespace
}  // namespace zorb_test
