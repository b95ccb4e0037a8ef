// Playing from a local HTTP server: buffering when the data stops coming.
#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Network, PlaysToTheEndWithBufferingReports) {
    HttpServer server({{"/clip.ts", read_file(media("av.ts"))}});
    TestPlayer p;
    p.open(server.url("/clip.ts"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    bool reported = false;
    for (const Msg &m : p.rec().all()) {
        if (m.what != FFP_MSG_BUFFERING_UPDATE)
            continue;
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

}  // namespace
}  // namespace zorb_test
