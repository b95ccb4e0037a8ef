// Playing from a local HTTP server: buffering when the data stops coming,
// and the end of sources that stall.
#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "engine_harness.h"
#include "http_server.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

// Plays clips from loopback servers and judges the engine by the messages its player records. The
// tests start a server, set options before open(), then wait for a message and check what was
// recorded up to then. Servers are declared before the players: locals die in reverse order, so no
// server goes away under a player that still reads from it. The stall cases share one test body
// and differ in the server that a table row starts.
TEST(Network, PlaysToTheEndWithBufferingReports) {
    HttpServer server({{"/clip.ts", read_file(media("av.ts"))}});
    TestPlayer p;
    p.open(server.url("/clip.ts"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Reports come once a second: give a late one the time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    bool reported = false;
    bool completed = false;
    for (const Msg &m : p.rec().all()) {
        // Set before the check below, so a buffering update recorded after the completion fails
        // while earlier ones pass.
        completed = completed || m.what == FFP_MSG_COMPLETED;
        if (m.what != FFP_MSG_BUFFERING_UPDATE)
            continue;
        EXPECT_FALSE(completed) << "a buffering report after the end";
        reported = true;
        EXPECT_GE(m.arg1, 0);
        EXPECT_LE(m.arg1, 100);
        EXPECT_GE(m.arg2, 0);
    }
    EXPECT_TRUE(reported);
    EXPECT_GT(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_TCP_SPEED, -1), -1);
}

// The server stops sending halfway: playback runs dry, the engine reports
// buffering, and shutting it down stays prompt while the read waits.
TEST(Network, StalledStreamStartsBufferingAndShutsDownPromptly) {
    const std::string clip = read_file(media("av.ts"));
    // Half the body goes out and the connection stays open, so the read sees neither data nor an
    // end. resume() is not called here, so a completion would be false.
    HttpServer server({{"/clip.ts", clip}}, clip.size() / 2);
    TestPlayer p;
    p.open(server.url("/clip.ts"));
    ASSERT_TRUE(p.prepared());
    auto start = p.rec().wait_for(FFP_MSG_BUFFERING_START);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->arg1, 0);
    const long position = ijkmp_get_current_position(p.mp());
    EXPECT_GT(position, 0);
    EXPECT_LT(position, clip_fact("av.ts", "duration_ms"));
    // Runs on another thread so that the wait can have a limit. A future from std::async waits for
    // its task when destroyed, and this one is destroyed before p, so p outlives the shutdown.
    auto done = std::async(std::launch::async, [&] { ijkmp_shutdown(p.mp()); });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_COMPLETED);
}

TEST(Network, BufferingEndsOnceEnoughIsBufferedAgain) {
    const std::string clip = read_file(media("av.ts"));
    HttpServer server({{"/clip.ts", clip}}, clip.size() / 2);
    TestPlayer p;
    p.option("min-buffer-ms", int64_t{300});
    p.open(server.url("/clip.ts"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_BUFFERING_START));
    // Taken before resume(): an end of buffering posted right after it would otherwise fall before
    // the mark and be missed.
    const size_t mark = p.rec().size();
    server.resume();
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_BUFFERING_END, mark));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    std::vector<int> codes = p.rec().codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FFP_MSG_BUFFERING_START),
              std::count(codes.begin(), codes.end(), FFP_MSG_BUFFERING_END));
}

// Network sources that stop making progress end in 100 with a timeout code.
// The limits are set small here; the defaults (15 s) differ only in length.
struct StallCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // Starts the server (kept alive by the holder) and gives the source URL.
    std::string (*serve)(std::shared_ptr<void> *holder);
};

std::string http_reply(const std::string &body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The shared_ptr<void> keeps the deleter of the concrete Server, so dropping the holder still runs
// the right destructor.
template <typename Server>
std::string hold(std::shared_ptr<void> *holder, std::shared_ptr<Server> server, const std::string &url) {
    *holder = server;
    return url;
}

const StallCase kStallCases[] = {
    {"server_never_answers",
     [](std::shared_ptr<void> *h) {
         // Nothing calls accept_one(): the kernel completes the connection from the listen
         // backlog, and the request then waits unanswered.
         auto s = std::make_shared<SilentServer>();
         return hold(h, s, "http://127.0.0.1:" + std::to_string(s->port()) + "/clip.ts");
     }},
    {"headers_a_byte_at_a_time",
     [](std::shared_ptr<void> *h) {
         // Sends "HTTP" at once, then 10 bytes a second, so single reads keep succeeding while the
         // head stays unfinished.
         auto s = std::make_shared<TrickleServer>(http_reply(read_file(media("av.ts"))), 4, 1, 100);
         return hold(h, s, s->url("/clip.ts"));
     }},
    {"body_a_few_bytes_a_second",
     [](std::shared_ptr<void> *h) {
         // The head is 37 bytes plus the digits of the length, so the first 100 bytes cover it and
         // some of the body. After that come 40 bytes a second.
         auto s = std::make_shared<TrickleServer>(http_reply(read_file(media("av.ts"))), 100, 4, 100);
         return hold(h, s, s->url("/clip.ts"));
     }},
    {"body_slows_down_while_playing",
     [](std::shared_ptr<void> *h) {
         const std::string clip = read_file(media("av.ts"));
         auto s = std::make_shared<TrickleServer>(http_reply(clip), clip.size() / 2, 4, 100);
         return hold(h, s, s->url("/clip.ts"));
     }},
    {"live_playlist_that_never_grows",
     [](std::shared_ptr<void> *h) {
         // Without an EXT-X-ENDLIST tag the playlist counts as live and is loaded again and again.
         // Each reload succeeds but names no new segment.
         auto s = std::make_shared<MediaServer>(std::map<std::string, std::string>{
             {"/live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\nseg0.ts\n"},
             {"/seg0.ts", read_file(media("hls-plain/seg0.ts"))}});
         return hold(h, s, s->url("/live.m3u8"));
     }},
};

class Stalls : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stalls, EndInATimeoutError) {
    std::shared_ptr<void> server;
    const std::string url = GetParam().serve(&server);
    TestPlayer p;
    // FFmpeg takes rw_timeout in microseconds, so 300000 is 0.3 s. The trickling servers send
    // every 0.1 s and stay inside it, which leaves them to the stall limit below.
    for (const char *name : {"timeout", "rw_timeout"})
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, name, "300000");
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "1000000");
    p.open(url);
    auto error = p.rec().wait_for(FFP_MSG_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->arg1, AVERROR(ETIMEDOUT));
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_COMPLETED);
}

INSTANTIATE_TEST_SUITE_P(Network, Stalls, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase> &info) { return std::string(info.param.name); });

// A source that keeps delivering plays on past the stall limit.
TEST(Network, PlaybackLongerThanTheStallLimitIsNoStall) {
    HttpServer server({{"/clip.ts", read_file(media("av.ts"))}});
    TestPlayer p;
    // A limit counted from the opening, not from the last progress, would end this playback in an
    // error.
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "1000000");
    p.open(server.url("/clip.ts"));
    EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
}

// Players closed while their request waits for an answer that never comes
// (the source's, or an HLS segment's), or after the stall limit ended their
// prepare, leave no socket behind.
TEST(Network, ClosedPlayersLeaveNoSocketOpen) {
    enum class When { MidRequest, MidSegment, AfterPrepareTimeout };
    for (const When when : {When::MidRequest, When::MidSegment, When::AfterPrepareTimeout}) {
        SCOPED_TRACE(static_cast<int>(when));
        HoldingServer silent;
        ServerConfig config;
        config.stall_path = "/seg0.ts";
        config.stall_after = 0;
        MediaServer hls({{"/index.m3u8", read_file(media("hls-plain/index.m3u8"))},
                         {"/seg0.ts", read_file(media("hls-plain/seg0.ts"))}},
                        config);
        // The port and the URL must belong to the same server, or the socket counts below would be
        // zero whatever the players do.
        const int port = when == When::MidSegment ? hls.port() : silent.port();
        const std::string url = when == When::MidSegment ? hls.url("/index.m3u8") : silent.url("/clip.ts");
        std::vector<std::unique_ptr<TestPlayer>> players;
        for (int i = 0; i < 20; i++) {
            players.push_back(std::make_unique<TestPlayer>());
            if (when == When::AfterPrepareTimeout)
                ijkmp_set_option(players.back()->mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "500000");
            players.back()->open(url);
        }
        // Waits for all 20 players to reach the server, so that the shutdown meets requests under
        // way. Both counts are running totals, so a player that has already timed out still
        // counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline &&
               (when == When::MidSegment ? hls.count("/seg0.ts") : static_cast<int>(silent.accepted())) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (when == When::AfterPrepareTimeout) {
            for (auto &p : players) {
                auto error = p->rec().wait_for(FFP_MSG_ERROR);
                ASSERT_TRUE(error);
                EXPECT_EQ(error->arg1, AVERROR(ETIMEDOUT));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (auto &p : players)
            ijkmp_shutdown(p->mp());
        // Checked twice: the shutdown alone must close the sockets, before any player is
        // destroyed, and destroying the players must not leave one either.
        EXPECT_EQ(sockets_to_port(port), 0);
        players.clear();
        EXPECT_EQ(sockets_to_port(port), 0);
    }
}

// Streams that lie end in an error within the stall limit, never in a
// playback that goes on for ever or "completes" with nothing shown.
TEST(Network, EndlessNoiseEndsInAnError) {
    // About 160 KB arrive every second, so a check that only looks for missing bytes would not end
    // this.
    EndlessServer server(16384, 100);
    TestPlayer p;
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "2000000");
    p.open(server.url("/stream"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(p.rec().wait_any({FFP_MSG_ERROR, FFP_MSG_COMPLETED}, std::chrono::seconds(30)), FFP_MSG_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_LT(p.rec().wait_for(FFP_MSG_ERROR)->arg1, 0);
}

TEST(Network, RangesFromTheWrongOffsetEndInAnError) {
    const std::string clip = read_file(media("av.mp4"));
    // An MP4 box starts with a 4-byte size before its 4-byte type, so the index begins at moov -
    // 4. Ranges from there on are right and the index can be read; below it, a range asked from
    // 5000 gets the bytes from 6000.
    const size_t moov = clip.rfind("moov");
    ASSERT_NE(moov, std::string::npos);
    WrongRangeServer server(clip, 1000, moov - 4);
    TestPlayer p;
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "1000000");
    p.open(server.url("/clip.mp4"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(p.rec().wait_any({FFP_MSG_ERROR, FFP_MSG_COMPLETED}, std::chrono::seconds(20)), FFP_MSG_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Shows that the player did ask for ranges, so the error is not from a run that never met the
    // wrong bytes.
    EXPECT_GT(server.ranges(), 0);
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_VIDEO_RENDERING_START) << "a picture was shown";
}

}  // namespace
}  // namespace zorb_test
