// Playing from a local HTTP server: buffering when the data stops coming,
// and the end of sources that stall.
#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "base/ffmpeg.h"
#include "engine_harness.h"
#include "http_server.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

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
    HttpServer server({{"/clip.ts", clip}}, clip.size() / 2);
    TestPlayer p;
    p.open(server.url("/clip.ts"));
    ASSERT_TRUE(p.prepared());
    auto start = p.rec().wait_for(FFP_MSG_BUFFERING_START);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->arg1, 0);
    const long position = ijkmp_get_current_position(p.mp());
    EXPECT_GT(position, 0);
    EXPECT_LT(position, 2400);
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
    const char *name;
    // Starts the server (kept alive by the holder) and gives the source URL.
    std::string (*serve)(std::shared_ptr<void> *holder);
};

std::string http_reply(const std::string &body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

template <typename Server>
std::string hold(std::shared_ptr<void> *holder, std::shared_ptr<Server> server, const std::string &url) {
    *holder = server;
    return url;
}

const StallCase kStallCases[] = {
    {"server_never_answers",
     [](std::shared_ptr<void> *h) {
         auto s = std::make_shared<SilentServer>();
         return hold(h, s, "http://127.0.0.1:" + std::to_string(s->port()) + "/clip.ts");
     }},
    {"headers_a_byte_at_a_time",
     [](std::shared_ptr<void> *h) {
         auto s = std::make_shared<TrickleServer>(http_reply(read_file(media("av.ts"))), 4, 1, 100);
         return hold(h, s, s->url("/clip.ts"));
     }},
    {"body_a_few_bytes_a_second",
     [](std::shared_ptr<void> *h) {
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
    ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "stall-timeout", "1000000");
    p.open(server.url("/clip.ts"));
    EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
}

}  // namespace
}  // namespace zorb_test
