// What a prepared player tells about its input: codec information, the
// metadata tree, properties and stream selection.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// A prepared, paused player of `file`.
class Prepared {
public:
    // Holds the player at rest after prepare, so queries see a settled state instead of a running
    // playback. The outcome goes into ok because gtest's ASSERT macros cannot be used in a
    // constructor; each test has to assert ok before it reads anything from p.
    explicit Prepared(const char *file) {
        p.option("start-on-prepared", int64_t{0});
        p.open(media(file));
        ok = p.prepared();
    }
    TestPlayer p;
    bool ok = false;
};

// Expected texts have the form "codec, profile", such as "h264, High". A null text means the clip
// lacks that kind of stream and the getter has to fail.
struct CodecCase {
    const char *file;
    const char *video;  // null: no video stream
    const char *audio;
};

class CodecInfo : public ::testing::TestWithParam<CodecCase> {};

// Runs the same checks on the video and the audio getter through a function pointer, so each clip
// tests both.
TEST_P(CodecInfo, NamesCodecAndProfile) {
    const CodecCase &c = GetParam();
    Prepared pr(c.file);
    ASSERT_TRUE(pr.ok);
    struct Kind {
        int (*get)(ZorbMediaPlayer *, char **);
        const char *expected;
    };
    for (Kind k : {Kind{ijkmp_get_video_codec_info, c.video}, Kind{ijkmp_get_audio_codec_info, c.audio}}) {
        // The address of a local is a value no getter can produce. It tells an output pointer that
        // was left alone from one that was set, even if set to null.
        char sentinel = 0;
        char *info = &sentinel;
        int ret = k.get(pr.p.mp(), &info);
        // For video.mp4 the audio text is null, so the second round lands here: the getter must
        // return a negative value and not write its output.
        if (!k.expected) {
            EXPECT_LT(ret, 0);
            EXPECT_EQ(info, &sentinel);
            continue;
        }
        ASSERT_EQ(ret, 0);
        ASSERT_NE(info, &sentinel);
        EXPECT_STREQ(info, k.expected);
        // On success the text belongs to the caller, who releases it with free().
        free(info);
    }
}

// The three clips cover both streams present, video only and audio only, so the failing path is
// taken once for each getter.
INSTANTIATE_TEST_SUITE_P(Clips, CodecInfo,
                         ::testing::Values(CodecCase{"av.mp4", "h264, High", "aac, LC"},
                                           CodecCase{"video.mp4", "h264, High", nullptr},
                                           CodecCase{"audio.m4a", nullptr, "aac, LC"}));

TEST(CodecInfo, NoTextBeforePrepare) {
    TestPlayer p;
    char *info = nullptr;
    EXPECT_LT(ijkmp_get_video_codec_info(p.mp(), &info), 0);
    EXPECT_EQ(info, nullptr);
}

// Replaces null with "(none)", since building a std::string from null is undefined. A missing key
// then shows up as a readable mismatch.
std::string str(ZorbMediaMeta *m, const char *key) {
    const char *v = ijkmeta_get_string_l(m, key);
    return v ? v : "(none)";
}

TEST(Metadata, NoTreeBeforePrepare) {
    TestPlayer p;
    EXPECT_EQ(ijkmp_get_meta_l(p.mp()), nullptr);
}

TEST(Metadata, DescribesTheInputAndEachStream) {
    Prepared pr("av.mp4");
    ASSERT_TRUE(pr.ok);
    ZorbMediaMeta *root = ijkmp_get_meta_l(pr.p.mp());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(str(root, "format").find("mp4"), std::string::npos);
    // The clip's fact is in milliseconds and the tree counts microseconds, hence the factor 1000.
    // The tolerance of 100000 is a tenth of a second.
    EXPECT_NEAR(ijkmeta_get_int64_l(root, "duration_us", 0), clip_fact("av.mp4", "duration_ms") * 1000, 100000);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "start_us", -1), 0);
    EXPECT_GT(ijkmeta_get_int64_l(root, "bitrate", 0), 0);
    // The fallback is -2 because -1 is a real answer here: the tree stores it for a kind of stream
    // the input lacks, as with timedtext below. A missing key would give -2 and fail.
    EXPECT_EQ(ijkmeta_get_int64_l(root, "video", -2), 0);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "audio", -2), 1);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "timedtext", -2), -1);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "no-such-key", 42), 42);
    // Children are indexed from 0, so with two of them index 2 is the first one past the end and
    // must give null. The count is asserted because the children are read by index afterwards.
    ASSERT_EQ(ijkmeta_get_children_count_l(root), 2u);
    EXPECT_EQ(ijkmeta_get_child_l(root, 2), nullptr);

    ZorbMediaMeta *v = ijkmeta_get_child_l(root, 0);
    // Kept in a named string because the table below stores only its c_str() pointer, which would
    // dangle if it came from a temporary.
    const std::string fps = std::to_string(clip_fact("av.mp4", "frame_rate"));
    const std::pair<const char *, const char *> video_keys[] = {
        {"type", "video"},         {"codec_name", "h264"},        {"codec_profile", "High"},
        {"codec_pixel_format", "yuv420p"}, {"width", "320"},      {"height", "240"},
        {"fps_num", fps.c_str()},  {"fps_den", "1"},              {"tbr_num", fps.c_str()},
        {"tbr_den", "1"},          {"sar_num", "1"},              {"sar_den", "1"},
        {"codec_profile_id", "100"},
    };
    // Numbers are compared as text too: width is expected to read back as the string "320".
    for (auto [key, value] : video_keys)
        EXPECT_EQ(str(v, key), value) << key;
    EXPECT_NE(ijkmeta_get_string_l(v, "codec_long_name"), nullptr);
    EXPECT_NE(ijkmeta_get_string_l(v, "codec_level"), nullptr);

    ZorbMediaMeta *a = ijkmeta_get_child_l(root, 1);
    const std::string rate = std::to_string(clip_fact("av.mp4", "sample_rate"));
    const std::pair<const char *, const char *> audio_keys[] = {
        {"type", "audio"}, {"codec_name", "aac"}, {"codec_profile", "LC"}, {"sample_rate", rate.c_str()},
        {"channel_layout", "stereo"},
    };
    for (auto [key, value] : audio_keys)
        EXPECT_EQ(str(a, key), value) << key;
    EXPECT_GT(ijkmeta_get_int64_l(a, "bitrate", 0), 0);
    // A key that belongs to video streams must be absent from the audio child, not present with a
    // zero.
    EXPECT_EQ(ijkmeta_get_string_l(a, "width"), nullptr);
}

TEST(Metadata, CarriesLanguageAndTitle) {
    Prepared pr("two-audio.mkv");
    ASSERT_TRUE(pr.ok);
    ZorbMediaMeta *root = ijkmp_get_meta_l(pr.p.mp());
    ASSERT_NE(root, nullptr);
    // Child 0 is the video stream and children 1 and 2 are the audio streams, which differ in
    // language and sample rate. Reading the wrong child would therefore show.
    ASSERT_EQ(ijkmeta_get_children_count_l(root), 3u);
    EXPECT_EQ(str(ijkmeta_get_child_l(root, 1), "language"), "eng");
    EXPECT_EQ(str(ijkmeta_get_child_l(root, 2), "language"), "fra");
    EXPECT_EQ(str(ijkmeta_get_child_l(root, 2), "title"), "Second");
    EXPECT_EQ(str(ijkmeta_get_child_l(root, 2), "sample_rate"),
              std::to_string(clip_fact("two-audio.mkv", "second_sample_rate")));
}

// Matroska keeps its tag keys upper case; the tags text has them lower case,
// with quotes, backslashes and line breaks escaped as JSON.
TEST(Metadata, CarriesTheContainerTagsAsOneJsonText) {
    Prepared pr("tags.mkv");
    ASSERT_TRUE(pr.ok);
    // Without the key, str() gives "(none)", so the check for an opening brace fails cleanly
    // instead of working on a null pointer.
    const std::string tags = str(ijkmp_get_meta_l(pr.p.mp()), "tags");
    ASSERT_EQ(tags.front(), '{') << tags;
    ASSERT_EQ(tags.back(), '}') << tags;
    const char *members[] = {
        R"("title":"Nuit \"blanche\"")", R"("artist":"Zoë Ångström")", R"("album":"字幕 \\ Album")",
        R"("genre":"Ambient")",            R"("date":"2024")",             R"("track":"3/12")",
        R"("comment":"first line\u000asecond line")",
    };
    // Each member is searched for on its own, so neither their order nor additional tags can fail
    // the test.
    for (const char *member : members)
        EXPECT_NE(tags.find(member), std::string::npos) << member << " in " << tags;
    EXPECT_EQ(tags.find("ARTIST"), std::string::npos) << tags;

    // An input without tags must leave the key out altogether instead of carrying an empty object.
    Prepared untagged("av.ts");
    ASSERT_TRUE(untagged.ok);
    EXPECT_EQ(ijkmeta_get_string_l(ijkmp_get_meta_l(untagged.p.mp()), "tags"), nullptr);
}

TEST(Properties, RateAndVolumeAreSettableWithinTheirRange) {
    TestPlayer p;
    ZorbMediaPlayer *mp = p.mp();
    struct Case {
        int id;
        float set;
        float expected;
    };
    // The cases share one player and depend on their order. Rate 1.5 is accepted, then 5.0 and 0.1
    // are out of range and leave 1.5 in place, until 0.25 replaces it. Volume -1.0 likewise leaves
    // 2.0, and the decode rate ignores being set.
    const Case cases[] = {
        {ZORB_PROP_FLOAT_PLAYBACK_RATE, 1.5f, 1.5f},   {ZORB_PROP_FLOAT_PLAYBACK_RATE, 5.0f, 1.5f},
        {ZORB_PROP_FLOAT_PLAYBACK_RATE, 0.1f, 1.5f},   {ZORB_PROP_FLOAT_PLAYBACK_RATE, 0.25f, 0.25f},
        {ZORB_PROP_FLOAT_PLAYBACK_VOLUME, 2.0f, 2.0f}, {ZORB_PROP_FLOAT_PLAYBACK_VOLUME, -1.0f, 2.0f},
        {ZORB_PROP_FLOAT_PLAYBACK_VOLUME, 0.0f, 0.0f}, {ZORB_PROP_FLOAT_VIDEO_DECODE_FPS, 9.0f, 0.0f},
    };
    for (const Case &c : cases) {
        ijkmp_set_property_float(mp, c.id, c.set);
        // The fallback -7 is none of the expected values, so a property that cannot be read is not
        // mistaken for a correct one.
        EXPECT_FLOAT_EQ(ijkmp_get_property_float(mp, c.id, -7.0f), c.expected) << c.id << " set " << c.set;
    }
    // The rate can also be given as a text option, and the property must then report it.
    ijkmp_set_option(mp, ZORB_OPT_CATEGORY_PLAYER, "playback-rate", "3");
    EXPECT_FLOAT_EQ(ijkmp_get_property_float(mp, ZORB_PROP_FLOAT_PLAYBACK_RATE, 0), 3.0f);
    // Unknown ids hand back the caller's fallback, for floats and integers alike.
    EXPECT_FLOAT_EQ(ijkmp_get_property_float(mp, 12345, -7.0f), -7.0f);
    EXPECT_EQ(ijkmp_get_property_int64(mp, 54321, -9), -9);
}

TEST(Properties, DescribeThePreparedInput) {
    Prepared pr("av.mp4");
    ASSERT_TRUE(pr.ok);
    ZorbMediaPlayer *mp = pr.p.mp();
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_VIDEO_STREAM, -9), 0);
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9), 1);
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM, -9), -1);
    EXPECT_GT(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_BIT_RATE, 0), 0);
    // Writing this property must not switch streams; only ijkmp_set_stream_selected does that. The
    // value read next is still 1.
    ijkmp_set_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, 0);
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9), 1);
    // Paused after prepare, the read thread fills the queues ahead.
    const int cached[] = {ZORB_PROP_INT64_VIDEO_CACHED_PACKETS, ZORB_PROP_INT64_AUDIO_CACHED_PACKETS,
                          ZORB_PROP_INT64_VIDEO_CACHED_BYTES,   ZORB_PROP_INT64_AUDIO_CACHED_BYTES,
                          ZORB_PROP_INT64_VIDEO_CACHED_DURATION, ZORB_PROP_INT64_AUDIO_CACHED_DURATION};
    // Polled because the queues fill on another thread. The fallback -1 can never satisfy the
    // condition.
    for (int id : cached)
        EXPECT_TRUE(until([&] { return ijkmp_get_property_int64(mp, id, -1) > 0; })) << id;
}

TEST(StreamSelection, SwitchesTheAudioStream) {
    Prepared pr("two-audio.mkv");
    ASSERT_TRUE(pr.ok);
    ZorbMediaPlayer *mp = pr.p.mp();
    ASSERT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9), 1);
    ASSERT_EQ(ijkmp_set_stream_selected(mp, 2, 1), 0);
    // A return of 0 is not taken to mean the switch is done, so the property is polled until it
    // names stream 2.
    EXPECT_TRUE(until([&] { return ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9) == 2; }));
    // The tree of the switched streams follows the switch itself.
    EXPECT_TRUE(until([&] { return ijkmeta_get_int64_l(ijkmp_get_meta_l(mp), "audio", -9) == 2; }));
    char *info = nullptr;
    ASSERT_EQ(ijkmp_get_audio_codec_info(mp, &info), 0);
    EXPECT_STREQ(info, "aac, LC");
    free(info);
    // The switched stream plays to the end.
    ASSERT_EQ(ijkmp_start(mp), 0);
    EXPECT_TRUE(pr.p.rec().wait_for(FFP_MSG_COMPLETED));
}

TEST(StreamSelection, SwitchesTheVideoStreamAndReportsItsSize) {
    Prepared pr("two-video.mkv");
    ASSERT_TRUE(pr.ok);
    ZorbMediaPlayer *mp = pr.p.mp();
    ASSERT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_VIDEO_STREAM, -9), 0);
    // Taken before the switch so that the wait below skips size messages already recorded for the
    // first stream.
    size_t mark = pr.p.rec().size();
    ASSERT_EQ(ijkmp_set_stream_selected(mp, 1, 1), 0);
    auto size = pr.p.rec().wait_for(FFP_MSG_VIDEO_SIZE_CHANGED, mark);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->arg1, 160);
    EXPECT_EQ(size->arg2, 120);
    // Read once without polling: when the size message has arrived, the property and the tree must
    // already name the new stream.
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_VIDEO_STREAM, -9), 1);
    ZorbMediaMeta *root = ijkmp_get_meta_l(mp);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "video", -9), 1);
    ASSERT_EQ(ijkmp_start(mp), 0);
    EXPECT_TRUE(pr.p.rec().wait_for(FFP_MSG_COMPLETED));
}

TEST(StreamSelection, RejectsBadRequests) {
    Prepared pr("two-audio.mkv");
    ASSERT_TRUE(pr.ok);
    ZorbMediaPlayer *mp = pr.p.mp();
    struct Case {
        int index;
        int selected;
        bool ok;
    };
    // One player goes through all the cases. Neither the refused requests nor the accepted ones
    // may change the selection, which the check after the loop confirms: audio is still stream 1.
    const Case cases[] = {
        {-1, 1, false}, {3, 1, false}, {99, 1, false},  // no such stream
        {1, 0, false},                                   // the only audio stream playing cannot be turned off
        {0, 1, true},                                    // already the video stream
        {2, 0, true},                                    // not selected anyway
    };
    for (const Case &c : cases) {
        int ret = ijkmp_set_stream_selected(mp, c.index, c.selected);
        if (c.ok)
            EXPECT_EQ(ret, 0) << c.index << "/" << c.selected;
        else
            EXPECT_LT(ret, 0) << c.index << "/" << c.selected;
    }
    EXPECT_EQ(ijkmp_get_property_int64(mp, ZORB_PROP_INT64_SELECTED_AUDIO_STREAM, -9), 1);
}

}  // namespace
}  // namespace zorb_test
