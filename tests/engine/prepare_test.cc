// The prepare sequence and the geometry messages of each kind of clip.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// Checks what the engine posts while it prepares local clips, and which streams it then plays. One
// table pairs each clip with its exact messages up to the prepared one; another switches off one
// kind of stream and checks that only the other is selected and rendered. Options go in before
// open(), and tests that look at the prepared state turn off the automatic start, so that playback
// adds nothing to it.
struct PrepareCase {
    const char *file;
    std::vector<Msg> expected;  // every message up to and including 200, in order
};

class PrepareSequence : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareSequence, PostsTheMessagesOfTheClipInOrder) {
    const PrepareCase &c = GetParam();
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.open(media(c.file));
    ASSERT_TRUE(p.prepared());
    std::vector<Msg> got = p.rec().all();
    size_t n = 0;
    // n ends as the index of the prepared message: 5 for av.mp4, which expects six. Comparing n +
    // 1 with the expected size first keeps got[i] in bounds in the loop below.
    while (n < got.size() && got[n].what != FFP_MSG_PREPARED)
        n++;
    ASSERT_EQ(n + 1, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); i++) {
        EXPECT_EQ(got[i].what, c.expected[i].what) << "message " << i;
        EXPECT_EQ(got[i].arg1, c.expected[i].arg1) << "message " << i;
        EXPECT_EQ(got[i].arg2, c.expected[i].arg2) << "message " << i;
    }
    EXPECT_FALSE(ijkmp_is_playing(p.mp()));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PrepareSequence,
    ::testing::Values(
        PrepareCase{"av.mp4", {{407, 0, 0}, {408, 0, 0}, {409, 0, 0}, {400, 320, 240}, {401, 1, 1}, {200, 0, 0}}},
        PrepareCase{"audio.m4a", {{407, 0, 0}, {408, 0, 0}, {409, 0, 0}, {200, 0, 0}}},
        PrepareCase{"sar.mp4", {{407, 0, 0}, {408, 0, 0}, {409, 0, 0}, {400, 320, 240}, {401, 4, 3}, {200, 0, 0}}},
        // The clip's display matrix turns the picture a quarter counterclockwise:
        // shown upright, it is turned 270 degrees clockwise, as FFmpeg's own autorotation does,
        // and shown 240 wide.
        PrepareCase{"rotated.mp4",
                    {{407, 0, 0}, {408, 0, 0}, {409, 0, 0}, {400, 240, 320}, {401, 1, 1}, {404, 270, 0}, {200, 0, 0}}}),
    [](const ::testing::TestParamInfo<PrepareCase> &info) {
        // GoogleTest allows only letters, digits and underscores here, so "av.mp4" becomes
        // "av_mp4". Clips that differ only in punctuation would clash.
        std::string name = info.param.file;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Sets no option, so it pins the default that other tests here turn off.
TEST(Prepare, StartOnPreparedPlaysRightAway) {
    TestPlayer p;
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_AUDIO_RENDERING_START));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    EXPECT_TRUE(ijkmp_is_playing(p.mp()));
}

TEST(Prepare, DurationIsKnownOncePrepared) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    EXPECT_EQ(ijkmp_get_duration(p.mp()), 0);
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.prepared());
    EXPECT_NEAR(ijkmp_get_duration(p.mp()), clip_fact("av.mp4", "duration_ms"), 100);
    EXPECT_EQ(ijkmp_get_current_position(p.mp()), 0);
}

}  // namespace
}  // namespace zorb_test

namespace zorb_test {
namespace {

struct DisableCase {
    const char *option;
    bool video, audio;  // what is left to play
};

class DisabledStreams : public ::testing::TestWithParam<DisableCase> {};

TEST_P(DisabledStreams, PlayOnlyWhatIsLeft) {
    const DisableCase &c = GetParam();
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.option(c.option, int64_t{1});
    p.open(media("av.mp4"));
    // The absence of a message proves something only once playback is over; earlier it might just
    // be late.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    std::vector<int> codes = p.rec().codes();
    auto has = [&](int what) { return std::find(codes.begin(), codes.end(), what) != codes.end(); };
    EXPECT_EQ(has(FFP_MSG_VIDEO_SIZE_CHANGED), c.video);
    EXPECT_EQ(has(FFP_MSG_VIDEO_RENDERING_START), c.video);
    EXPECT_EQ(has(FFP_MSG_AUDIO_RENDERING_START), c.audio);
    // The fallback -9 differs from both a stream index and the -1 for no stream, so an unanswered
    // property cannot pass. In av.mp4 video is stream 0 and audio is stream 1.
    EXPECT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_VIDEO_STREAM, -9), c.video ? 0 : -1);
    EXPECT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9), c.audio ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(Options, DisabledStreams,
                         ::testing::Values(DisableCase{"vn", false, true}, DisableCase{"an", true, false}),
                         [](const ::testing::TestParamInfo<DisableCase> &info) {
                             return std::string(info.param.option);
                         });

// Each option alone leaves a stream to play; both together must give an error, not an empty
// playback that completes.
TEST(DisabledStreams, NothingLeftIsAnError) {
    TestPlayer p;
    p.option("vn", int64_t{1});
    p.option("an", int64_t{1});
    p.open(media("av.mp4"));
    auto err = p.rec().wait_for(FFP_MSG_ERROR);
    ASSERT_TRUE(err);
    EXPECT_LT(err->arg1, 0);
}

}  // namespace
}  // namespace zorb_test
