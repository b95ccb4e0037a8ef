// Bad inputs end in 100 with a negative code, and the player takes a new
// source afterwards.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

struct ErrorCase {
    const char *name;
    std::string (*url)();
};

const ErrorCase kErrorCases[] = {
    {"missing_file", [] { return media("no-such-file.mp4"); }},
    {"refused_connection", [] { return "http://127.0.0.1:" + std::to_string(refused_port()) + "/clip.mp4"; }},
    {"truncated", [] { return media("truncated.mp4"); }},
    {"corrupt_header", [] { return media("corrupt-header.mp4"); }},
    {"no_playable_stream", [] { return media("text-only.srt"); }},
    {"unknown_codec", [] { return media("unknown-codec.avi"); }},
    {"protocol_outside_the_local_whitelist", [] { return std::string("concat:") + media("av.mp4"); }},
};

class BadInput : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BadInput, EndsInErrorAndTakesANewSource) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(GetParam().url());
    auto err = p.rec().wait_for(FFP_MSG_ERROR);
    ASSERT_TRUE(err);
    EXPECT_LT(err->arg1, 0);
    std::vector<int> codes = p.rec().codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FFP_MSG_PREPARED), 0);
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
    EXPECT_LT(ijkmp_start(p.mp()), 0);

    size_t mark = p.rec().size();
    p.open(media("av.mp4"));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_PREPARED, mark));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInput, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

TEST(BadInput, StopAfterAnErrorAllowsPreparingAgain) {
    TestPlayer p;
    p.open(media("truncated.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_ERROR));
    EXPECT_EQ(ijkmp_stop(p.mp()), 0);
    size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_prepare_async(p.mp()), 0);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_ERROR, mark));
}

// A clip whose last frame cannot be decoded still plays to its end: the
// frame is skipped and draining goes on. With frame threads (the engine's
// default) the failure comes out only while the decoder drains.
TEST(DamagedInput, ALastFrameThatFailsStillEndsInCompletion) {
    for (const char *threads : {"auto", "1"}) {
        SCOPED_TRACE(threads);
        TestPlayer p;
        p.option("untimed", int64_t{1});
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_CODEC, "threads", threads);
        p.open(media("truncated.flac"));
        ASSERT_TRUE(p.prepared());
        EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
    }
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string playlist(const std::string &segment) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.4,\n" + segment +
           "\n#EXT-X-ENDLIST\n";
}

// A remote playlist plays its remote segments but can never make the engine
// read a local file, not even when the application asks for a whitelist
// that names "file" (with which FFmpeg alone would read it).
TEST(NetworkWhitelist, RemotePlaylistCannotReachLocalFiles) {
    struct Case {
        const char *name;
        bool local_segment;
    };
    for (Case c : {Case{"remote segment", false}, Case{"local segment", true}}) {
        HttpServer server({{"/segment.ts", read_file(media("av.ts"))}});
        HttpServer lists({{"/list.m3u8", playlist(c.local_segment ? "file://" + media("av.ts")
                                                                  : server.url("/segment.ts"))}});
        TestPlayer p;
        p.option("untimed", int64_t{1});
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "protocol_whitelist", "file,http,tcp,crypto,hls");
        p.open(lists.url("/list.m3u8"));
        int outcome = p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR});
        EXPECT_EQ(outcome, c.local_segment ? FFP_MSG_ERROR : FFP_MSG_COMPLETED) << c.name;
    }
}

}  // namespace
}  // namespace zorb_test
