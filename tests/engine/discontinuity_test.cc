// Timestamps that jump (HLS discontinuities, jumps in a plain TS stream, the
// 33-bit wrap), played and recorded from a loopback server.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "http_server.h"
#include "media_probe.h"

namespace zorb_test {
namespace {

// av.ts lasts 2.4 s; its copies are shifted by 5 s, 1000 s and 2000 s, and
// av-wrap.ts wraps the 33-bit timestamps 0.5 s in.
constexpr double kClipSeconds = 2.4;

std::string segment(const char *file) { return std::string("#EXT-X-DISCONTINUITY\n#EXTINF:2.4,\n") + file + "\n"; }

std::string playlist(const std::vector<const char *> &files) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:2.4,\n" + std::string(files[0]) + "\n";
    for (size_t i = 1; i < files.size(); i++)
        text += segment(files[i]);
    return text + "#EXT-X-ENDLIST\n";
}

std::map<std::string, std::string> bodies() {
    std::map<std::string, std::string> b = files_under(media("hls-wrap"), "/wrap");
    for (const char *clip : {"av.ts", "av-5.ts", "av-1000.ts", "av-2000.ts", "av-wrap.ts"})
        b[std::string("/") + clip] = read_file(media(clip));
    b["/jumps.m3u8"] = playlist({"av.ts", "av-1000.ts", "av-2000.ts"});
    // A jump short enough to be a gap in a plain stream: only the playlist
    // tells it apart.
    b["/short-jump.m3u8"] = playlist({"av.ts", "av-5.ts"});
    b["/restarts.m3u8"] = playlist({"av-1000.ts", "av.ts", "av.ts"});
    // Plain TS: forward by 1000 s, then back to where it began.
    b["/jumps.ts"] = b["/av.ts"] + b["/av-1000.ts"] + b["/av.ts"];
    return b;
}

struct Played {
    bool completed = false;
    int64_t backwards_ms = 0;  // the largest step back of the position
    int64_t stood_ms = 0;      // the longest time the position stood still
    int64_t first_ms = -1;     // the first position polled
    int64_t last_ms = 0;
    int64_t dropped = 0;
    int stopped = -1;  // what stop_record returned
};

// Plays to the end, timed as a viewer sees it, polling the position (and
// recording to `record_to` from the first picture when given, or seeking
// to `seek_ms` once the first picture is shown).
Played play(const std::string &url, const std::string &record_to, int seek_ms = -1) {
    TestPlayer p;
    p.open(url);
    Played out;
    if (!p.prepared())
        return out;
    if ((!record_to.empty() || seek_ms >= 0) && !p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START))
        return out;
    if (seek_ms >= 0 && (ijkmp_seek_to(p.mp(), seek_ms) != 0 || !p.rec().wait_for(FFP_MSG_SEEK_COMPLETE)))
        return out;
    int fd = -1;
    if (!record_to.empty()) {
        fd = open(record_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ijkmp_start_record(p.mp(), fd) != 0)
            return out;
    }
    // A hang guard: the clips play for a few seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64_t last = seek_ms >= 0 ? seek_ms : 0;
    auto moved = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < give_up) {
        bool ended = false;
        for (const Msg &m : p.rec().all()) {
            out.completed = out.completed || m.what == FFP_MSG_COMPLETED;
            ended = ended || m.what == FFP_MSG_COMPLETED || m.what == FFP_MSG_ERROR;
        }
        if (ended)
            break;
        const int64_t now = ijkmp_get_current_position(p.mp());
        if (out.first_ms < 0)
            out.first_ms = now;
        const auto at = std::chrono::steady_clock::now();
        if (now != last)
            moved = at;
        out.backwards_ms = std::max(out.backwards_ms, last - now);
        out.stood_ms = std::max<int64_t>(
            out.stood_ms, std::chrono::duration_cast<std::chrono::milliseconds>(at - moved).count());
        last = now;
        usleep(20000);
    }
    out.last_ms = last;
    out.dropped = ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_DROPPED_VIDEO_FRAMES, -1);
    if (fd >= 0) {
        out.stopped = ijkmp_stop_record(p.mp());
        close(fd);
    }
    return out;
}

TEST(Discontinuity, PlaysThroughOnOneTimeline) {
    struct Case {
        const char *path;
        double seconds;  // on the playlist's timeline, or as much as was played
    };
    const Case cases[] = {
        {"/jumps.m3u8", 3 * kClipSeconds}, {"/short-jump.m3u8", 2 * kClipSeconds},
        {"/restarts.m3u8", 3 * kClipSeconds}, {"/wrap/index.m3u8", kClipSeconds},
        {"/jumps.ts", 3 * kClipSeconds},   {"/av-wrap.ts", kClipSeconds},
    };
    MediaServer server(bodies());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Played played = play(server.url(c.path), "");
        EXPECT_TRUE(played.completed);
        EXPECT_LE(played.backwards_ms, 50);
        // A jump ahead stops the pictures (and the position, which ends at
        // the playlist's duration) until the sound catches up with them:
        // 2.6 s for the shortest jump here.
        EXPECT_LE(played.stood_ms, 1500);
        EXPECT_NEAR(played.last_ms / 1000.0, c.seconds, 0.5);
        // Pictures that came in a burst would be late, and dropped.
        EXPECT_LE(played.dropped, 2);
    }
}

// The playlist's timeline is the one seeks take: the target lies in the last
// segment, past a jump ahead or a restart, and playback goes on from there
// (not from the shifted timestamps of the segment before, past the end).
TEST(Discontinuity, SeeksLandOnThePlaylistTimeline) {
    MediaServer server(bodies());
    for (const char *path : {"/jumps.m3u8", "/restarts.m3u8"}) {
        SCOPED_TRACE(path);
        const Played played = play(server.url(path), "", 5600);
        EXPECT_TRUE(played.completed);
        EXPECT_NEAR(played.first_ms, 5600, 400);
        EXPECT_LE(played.backwards_ms, 50);
    }
}

// Recorded over the jumps: every picture played, on a timeline as long as
// what was played.
TEST(Discontinuity, RecordingsAreRebasedAndWhole) {
    MediaServer server(bodies());
    for (const char *path : {"/jumps.m3u8", "/restarts.m3u8"}) {
        SCOPED_TRACE(path);
        TempDir dir;
        const std::string out = dir.path("rec.mp4");
        const Played played = play(server.url(path), out);
        ASSERT_TRUE(played.completed);
        EXPECT_EQ(played.stopped, 0);
        auto info = probe(out);
        // From the first key frame on: all but the first picture or so.
        EXPECT_NEAR(number(info, "duration"), 3 * kClipSeconds, 0.5);
        EXPECT_NEAR(number(info, "video.nb_read_packets"), 3 * kClipSeconds * 25, 15);
    }
}

}  // namespace
}  // namespace zorb_test
